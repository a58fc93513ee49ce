// Error texts of the exported readers (INI files and registry): written only
// when the caller gave a buffer, and cut to its size.
#pragma once

void vIniError(char *cpError, int iErrorSize, const char *cpFormat, ...)
    __attribute__((format(printf, 3, 4)));
