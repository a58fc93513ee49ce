/* Stand-in sub-daemon of the Windows end-to-end test: copied under the
   installation's names (vd_cronel.exe, vd_db_main.exe), it runs until it is
   ended from outside, whatever its arguments. A C11 program of the
   installation: it loads vd_common.dll and calls nothing of the system
   itself. */
#include "vd_process.h"

int main(int argc, char **argv) {
  (void)argc;
  (void)argv;
  for (;;) wait_msec(60000);
}
