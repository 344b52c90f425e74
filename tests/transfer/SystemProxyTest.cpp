// The system's proxy read from the environment as shells and desktops set
// it, and no_proxy's exceptions.
#include "SystemProxy.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(SystemProxy, TheEnvironmentNamesTheProxyUnlessNoProxyNamesTheHost)
{
    const struct {
        const char *What;
        std::map<std::string, std::string> Environment;
        const char *Host;
        TSocksVersion Version;
        std::string ProxyHost, User, Password;
        int Port;
    } cases[] = {
        {"nothing set", {}, "ftp.example.com", svNoSocks, "", "", "", 0},
        {"http with a user", {{"http_proxy", "http://ann:se%40me@proxy.office:3128/"}}, "ftp.example.com",
         svHttpConnect, "proxy.office", "ann", "se@me", 3128},
        {"upper case, no scheme", {{"HTTP_PROXY", "proxy.office:8080"}}, "ftp.example.com", svHttpConnect,
         "proxy.office", "", "", 8080},
        {"all_proxy first, SOCKS", {{"all_proxy", "socks5h://127.0.0.1"}, {"http_proxy", "http://other:1"}},
         "ftp.example.com", svSocks5, "127.0.0.1", "", "", 1080},
        {"SOCKS 4A", {{"all_proxy", "socks4a://gate:1081"}}, "h", svSocks4A, "gate", "", "", 1081},
        {"IPv6 proxy", {{"http_proxy", "http://[::1]:3128"}}, "h", svHttpConnect, "::1", "", "", 3128},
        {"a scheme no proxy speaks", {{"http_proxy", "ftp://gate:21"}}, "h", svNoSocks, "", "", "", 0},
        {"no_proxy: the domain", {{"http_proxy", "gate:1"}, {"no_proxy", "localhost, .example.com"}},
         "ftp.example.com", svNoSocks, "", "", "", 0},
        {"no_proxy: the name itself", {{"http_proxy", "gate:1"}, {"no_proxy", "example.com:21"}}, "Example.COM",
         svNoSocks, "", "", "", 0},
        {"no_proxy: not a suffix of another name", {{"http_proxy", "gate:1"}, {"no_proxy", "ample.com"}},
         "example.com", svHttpConnect, "gate", "", "", 1},
        {"no_proxy: an IPv6 address", {{"http_proxy", "gate:1"}, {"NO_PROXY", "[::1]"}}, "::1", svNoSocks, "", "",
         "", 0},
        {"no_proxy: all", {{"http_proxy", "gate:1"}, {"no_proxy", "*"}}, "h", svNoSocks, "", "", "", 0},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.What);
        const TSocksInfo proxy = SystemProxy(test.Host, [&test](const char *name) {
            const auto found = test.Environment.find(name);
            return found == test.Environment.end() ? std::string() : found->second;
        });
        EXPECT_EQ(proxy.Version, test.Version);
        if (test.Version == svNoSocks)
            continue;
        EXPECT_EQ(proxy.Host, test.ProxyHost);
        EXPECT_EQ(proxy.Port, test.Port);
        EXPECT_EQ(proxy.UserID, test.User);
        EXPECT_EQ(proxy.Password, test.Password);
        EXPECT_EQ(proxy.Authentication, test.User.empty() ? saNoAuthentication : saUsernamePassword);
    }
}

}  // namespace
