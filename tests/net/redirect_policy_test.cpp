// Which redirects a transfer follows: never from https down to http, never from a public server into
// the player's own machine or networks; every other redirect of the web as before.
#include <gtest/gtest.h>

#include <string>

#include "RedirectPolicy.h"

namespace {

TEST(RedirectPolicy, AddressesOfThisMachineAndItsNetworksAreInward) {
    const struct {
        const char* address;
        bool inward;
    } cases[] = {
        {"127.0.0.1", true},       {"127.200.1.9", true},    {"10.0.0.5", true},        {"172.16.0.1", true},
        {"172.31.255.255", true},  {"192.168.1.1", true},    {"169.254.169.254", true}, {"0.0.0.0", true},
        {"100.64.0.1", true},      {"::1", true},            {"::", true},              {"fe80::1%eth0", true},
        {"fd12:3456::1", true},    {"fc00::", true},         {"::ffff:127.0.0.1", true}, {"::ffff:192.168.0.7", true},
        {"[::1]", true},
        {"93.184.216.34", false},  {"8.8.8.8", false},       {"172.32.0.1", false},     {"172.15.255.255", false},
        {"100.128.0.1", false},    {"192.169.0.1", false},   {"2606:4700::1111", false}, {"::ffff:8.8.8.8", false},
        {"1:2:3:4:5:6:7:8", false},
        // Not an address at all: not known to be public.
        {"", true},                {"example.com", true},    {"1.2.3", true},           {"1.2.3.256", true},
        {"1::2::3", true},         {"1:2:3:4:5:6:7:8:9", true}, {"12345::1", true},
    };
    // Every text that does not parse as an address counts as inward, so a host name or a malformed
    // address is never let through as public.
    for (const auto& c : cases) EXPECT_EQ(c.inward, IsInwardAddress(c.address)) << c.address;
}

// JudgeRedirect receives both URLs and the address each one resolved to; the scheme comparison
// ignores case, as the HTTPS to Http case shows.
TEST(RedirectPolicy, DowngradesAndPublicToInwardAreRefused) {
    const struct {
        const char *from, *fromAddress, *to, *toAddress;
        // Follow, RefuseDowngrade or RefuseInward; a downgrade is refused even between two
        // loopback addresses, so that rule holds wherever the redirect starts.
        RedirectVerdict verdict;
    } cases[] = {
        {"http://a.example/f", "93.184.216.34", "http://b.example/f", "151.101.1.69", RedirectVerdict::Follow},
        {"http://a.example/f", "93.184.216.34", "https://b.example/f", "151.101.1.69", RedirectVerdict::Follow},
        {"https://a.example/f", "93.184.216.34", "https://b.example/f", "151.101.1.69", RedirectVerdict::Follow},
        {"https://a.example/f", "93.184.216.34", "http://b.example/f", "151.101.1.69", RedirectVerdict::RefuseDowngrade},
        {"HTTPS://a.example/f", "93.184.216.34", "Http://a.example/f", "93.184.216.34", RedirectVerdict::RefuseDowngrade},
        {"https://127.0.0.1:1/f", "127.0.0.1", "http://127.0.0.1:2/f", "127.0.0.1", RedirectVerdict::RefuseDowngrade},
        {"http://a.example/f", "93.184.216.34", "http://127.0.0.1/f", "127.0.0.1", RedirectVerdict::RefuseInward},
        {"https://a.example/f", "93.184.216.34", "https://router/f", "192.168.1.1", RedirectVerdict::RefuseInward},
        {"http://a.example/f", "93.184.216.34", "http://meta/f", "169.254.169.254", RedirectVerdict::RefuseInward},
        {"http://a.example/f", "2606:4700::1111", "http://b/f", "::1", RedirectVerdict::RefuseInward},
        {"http://a.example/f", "93.184.216.34", "http://b/f", "::ffff:10.1.1.1", RedirectVerdict::RefuseInward},
        // A mirror on the player's own network (or a test's loopback server) may send on anywhere.
        {"http://lan/f", "192.168.1.10", "http://lan2/f", "10.0.0.2", RedirectVerdict::Follow},
        {"http://127.0.0.1:1/f", "127.0.0.1", "http://127.0.0.1:2/f", "127.0.0.1", RedirectVerdict::Follow},
        {"http://lan/f", "192.168.1.10", "http://a.example/f", "93.184.216.34", RedirectVerdict::Follow},
    };
    // The inward rule applies only when the source address is public: a source on the player's own
    // networks may redirect inward, or out to a public server.
    for (const auto& c : cases)
        EXPECT_EQ(c.verdict, JudgeRedirect(c.from, c.fromAddress, c.to, c.toAddress)) << c.from << " -> " << c.to;
}

}  // namespace
