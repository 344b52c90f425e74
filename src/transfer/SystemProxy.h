// The system's proxy, as the desktop and the shell set it: `all_proxy`,
// else `http_proxy` (lower case first, as curl reads them), unless
// `no_proxy` names the host. "http://user:pass@host:3128" is an HTTP
// proxy's CONNECT; "socks5://", "socks5h://", "socks4://" and
// "socks4a://" are SOCKS; a bare "host:port" is HTTP.
#pragma once

#include "IdSocks.h"

#include <functional>
#include <string>

// What reaches `host`: svNoSocks where nothing is set, no_proxy names the
// host, or the variable cannot be read. `environment` reads a variable
// ("" when unset).
TSocksInfo SystemProxy(const std::string &host,
                       const std::function<std::string(const char *name)> &environment = {});
