// The translated message of the process utilities, chosen by eLang.
#pragma once

// Message that the host addresses cannot be had because the sockets layer
// is unusable, in the language eLang selects.
const char *cpPutilNoSocketsMessage();
