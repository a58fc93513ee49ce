#include "putil_lang.h"
#include "vd_process.h"
#include "vd_prot.h"
#include "vd_trace.h"

#include "platform/plat_error.h"
#include "platform/plat_host.h"

int i_GET_LOCAL_TCPIP_ADRESS(char *cpOut) {
  if (cpOut == nullptr) return 0;
  cpOut[0] = '\0';
  // Without a host name the sockets layer is of no use: that is the case
  // the message reports.
  char szHost[160];
  if (iPlatHostName(szHost, sizeof szHost) != 0) {
    PROT("%s", cpPutilNoSocketsMessage());
    return 0;
  }
  if (iPlatHostAddresses(szHost, cpOut, VD_TCPIP_ADDRESS_SIZE) != 0) {
    vTraceDebug("i_GET_LOCAL_TCPIP_ADRESS: %s does not resolve: %s", szHost,
                cpPlatLastErrorText());
    return 0;
  }
  return 1;
}
