// veltrane: the desktop host's entry point. "veltrane --serve" serves the application over
// HTTP on this computer instead of opening a window.
#include <cstring>

#include "host.h"
#include "serve.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--serve") == 0) return vt::desktop::run_serve(argc, argv);
  }
  return vt::desktop::run_host(argc, argv);
}
