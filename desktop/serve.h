// Serve mode: the embedded files over HTTP on this computer only, for a browser when there
// is no display ("veltrane --serve [--port N] [--host 127.0.0.1]").
#pragma once

namespace vt::desktop {

inline constexpr int default_serve_port = 8776;

// Runs serve mode until interrupted; answers the exit code (2 for a refused address or
// bad arguments, 1 when the port can't be opened).
int run_serve(int argc, char** argv);

}  // namespace vt::desktop
