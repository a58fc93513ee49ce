/* A C program of the installation using the INI file library through the
   shared library: write a PID file line by line, read a key, change it, read
   it again. argv[1] is a directory it may write to. */
#include "vd_inifile.h"

#include <stdio.h>
#include <string.h>
#include "check.h"

int main(int argc, char **argv) {
    char szPath[1024];
    char szValue[VD_INI_VALUE_MAX];
    char szSize[1024];
    if (argc < 2) return 2;
    snprintf(szPath, sizeof szPath, "%s/c_inifile.pid", argv[1]);

    CHECK(iWriteLine(szPath, "w", "[PID_VD_MAIN]") == 0);
    CHECK(iWriteLine(szPath, "a", "db=4711") == 0);
    CHECK(iWriteLine(szPath, "a", "STATUS=STARTUP") == 0);

    CHECK(iReadIniKey(szPath, "[pid_vd_main]", "status", szValue) == 0);
    CHECK(strcmp(szValue, "STARTUP") == 0);
    CHECK(iReadIniKey(szPath, "[PID_VD_MAIN]", "qm", szValue) == -1);

    CHECK(iChangeIniKey(szPath, "[PID_VD_MAIN]", "STATUS=ONLINE") == 0);
    CHECK(iReadIniKey(szPath, "[PID_VD_MAIN]", "STATUS", szValue) == 0);
    CHECK(strcmp(szValue, "ONLINE") == 0);
    CHECK(iReadIniKey(szPath, NULL, "db", szValue) == 0);
    CHECK(strcmp(szValue, "4711") == 0);

    /* "[PID_VD_MAIN]\ndb=4711\nSTATUS=ONLINE\n": the lines iWriteLine
       wrote end as the system's text files do, the changed one with a line
       feed */
    snprintf(szSize, sizeof szSize, "%s", szPath);
    CHECK(iFileExist(szSize, 102) == 0);
    char szExpected[16];
    snprintf(szExpected, sizeof szExpected, "%d", 34 + 2 * C_LINE_END_LEN);
    CHECK_STR(szSize, szExpected);

    CHECK(remove(szPath) == 0);
    CHECK(iFileExist(szPath, 0) == -1);
    return iFailures == 0 ? 0 : 1;
}
