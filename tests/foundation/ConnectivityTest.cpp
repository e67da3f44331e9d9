// The connectivity test, against interfaces described in the test and against interfaces made in
// a network namespace of its own (loopback, then a tunnel or virtual Ethernet interface with
// addresses; inside a user namespace where the tests run as a plain user), never the machine's own
// network.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/if_link.h>
#include <linux/if_tun.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/veth.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "foundation/Download.h"
#include "tests/support/OwnNamespaces.h"

namespace foundation {
namespace {

// A getifaddrs-style list built from descriptions.
class InterfaceList {
public:
    void add(const char* name, unsigned flags, const char* address) {
        sockaddr_storage& storage = addresses_.emplace_back();
        std::memset(&storage, 0, sizeof storage);
        sockaddr* sa = nullptr;
        if (address && std::strchr(address, ':')) {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
            in6->sin6_family = AF_INET6;
            EXPECT_EQ(inet_pton(AF_INET6, address, &in6->sin6_addr), 1) << address;
            sa = reinterpret_cast<sockaddr*>(in6);
        } else if (address && std::strcmp(address, "packet") == 0) {
            storage.ss_family = AF_PACKET;
            sa = reinterpret_cast<sockaddr*>(&storage);
        } else if (address) {
            auto* in = reinterpret_cast<sockaddr_in*>(&storage);
            in->sin_family = AF_INET;
            EXPECT_EQ(inet_pton(AF_INET, address, &in->sin_addr), 1) << address;
            sa = reinterpret_cast<sockaddr*>(in);
        }
        ifaddrs& entry = entries_.emplace_back();
        std::memset(&entry, 0, sizeof entry);
        entry.ifa_name = const_cast<char*>(name);
        entry.ifa_flags = flags;
        entry.ifa_addr = sa;
        if (entries_.size() > 1) entries_[entries_.size() - 2].ifa_next = &entry;
    }
    const ifaddrs* head() const { return entries_.empty() ? nullptr : &entries_.front(); }

private:
    std::deque<sockaddr_storage> addresses_;  // deques keep addresses stable as they grow
    std::deque<ifaddrs> entries_;
};

TEST(Connectivity, ReachableOnlyThroughAnInterfaceBeyondItsLink) {
    constexpr unsigned kUp = IFF_UP | IFF_RUNNING;
    struct Case {
        const char* what;
        unsigned flags;
        const char* address;
        bool reachable;
    } cases[] = {
        {"loopback", kUp | IFF_LOOPBACK, "127.0.0.1", false},
        {"loopback v6", kUp | IFF_LOOPBACK, "::1", false},
        {"private v4", kUp, "192.168.1.5", true},
        {"global v6", kUp, "2001:db8::5", true},
        {"unique local v6", kUp, "fd00::5", true},
        {"link-local v4", kUp, "169.254.3.4", false},
        {"link-local v6", kUp, "fe80::1", false},
        {"up, not running", IFF_UP, "192.168.1.5", false},
        {"down", IFF_RUNNING, "192.168.1.5", false},
        {"link layer only", kUp, "packet", false},
        {"no address", kUp, nullptr, false},
    };
    for (const Case& c : cases) {
        InterfaceList list;
        list.add("lo", kUp | IFF_LOOPBACK, "127.0.0.1");
        list.add("eth0", c.flags, c.address);
        EXPECT_EQ(NetworkUtility::hasNetworkConnectivity(list.head()), c.reachable) << c.what;
    }
    EXPECT_FALSE(NetworkUtility::hasNetworkConnectivity(nullptr));
    // One good address among link-local ones is enough.
    InterfaceList mixed;
    mixed.add("eth0", kUp, "fe80::1");
    mixed.add("eth0", kUp, "packet");
    mixed.add("eth0", kUp, "10.0.0.2");
    EXPECT_TRUE(NetworkUtility::hasNetworkConnectivity(mixed.head()));
}

// ---- a network namespace of the test's own (in a child process, which reports by exit code)

constexpr int kNoNamespace = 77;
constexpr int kNoTunnel = 78;

bool setFlags(int sock, const char* name, short set, short clear) {
    ifreq request{};
    std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
    if (ioctl(sock, SIOCGIFFLAGS, &request) != 0) return false;
    request.ifr_flags = static_cast<short>((request.ifr_flags | set) & ~clear);
    return ioctl(sock, SIOCSIFFLAGS, &request) == 0;
}

bool setAddress(int sock, const char* name, const char* address) {
    ifreq request{};
    std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
    auto* in = reinterpret_cast<sockaddr_in*>(&request.ifr_addr);
    in->sin_family = AF_INET;
    if (inet_pton(AF_INET, address, &in->sin_addr) != 1) return false;
    return ioctl(sock, SIOCSIFADDR, &request) == 0;
}

// A pair of virtual Ethernet interfaces, made through the kernel's routing socket; whether they
// were. For a namespace where the tunnel device cannot be opened (on some machines it is root's
// alone, also from a user namespace).
bool makeEthernetPair(const char* name, const char* peer) {
    alignas(nlmsghdr) char message[512] = {};
    auto* header = reinterpret_cast<nlmsghdr*>(message);
    header->nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
    header->nlmsg_type = RTM_NEWLINK;
    header->nlmsg_flags = NLM_F_REQUEST | NLM_F_CREATE | NLM_F_EXCL | NLM_F_ACK;
    header->nlmsg_seq = 1;
    // An attribute at the end of the message; one that holds others is closed once they are in.
    const auto add = [&](unsigned short type, const void* data, std::size_t size) {
        auto* attribute = reinterpret_cast<rtattr*>(message + NLMSG_ALIGN(header->nlmsg_len));
        attribute->rta_type = type;
        attribute->rta_len = static_cast<unsigned short>(RTA_LENGTH(size));
        if (size != 0) std::memcpy(RTA_DATA(attribute), data, size);
        header->nlmsg_len = NLMSG_ALIGN(header->nlmsg_len) + RTA_ALIGN(attribute->rta_len);
        return attribute;
    };
    const auto close = [&](rtattr* outer) {
        outer->rta_len = static_cast<unsigned short>(message + header->nlmsg_len - reinterpret_cast<char*>(outer));
    };
    add(IFLA_IFNAME, name, std::strlen(name) + 1);
    rtattr* linkInfo = add(IFLA_LINKINFO, nullptr, 0);
    add(IFLA_INFO_KIND, "veth", 4);
    rtattr* data = add(IFLA_INFO_DATA, nullptr, 0);
    rtattr* peerInfo = add(VETH_INFO_PEER, nullptr, 0);
    header->nlmsg_len += sizeof(ifinfomsg);  // the peer's own (zeroed) interface message
    add(IFLA_IFNAME, peer, std::strlen(peer) + 1);
    close(peerInfo);
    close(data);
    close(linkInfo);

    const int routing = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (routing < 0) return false;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    bool made = sendto(routing, message, header->nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
                static_cast<ssize_t>(header->nlmsg_len);
    alignas(nlmsghdr) char answer[1024];
    const ssize_t got = made ? recv(routing, answer, sizeof answer, 0) : -1;
    const auto* reply = reinterpret_cast<const nlmsghdr*>(answer);
    made = got >= static_cast<ssize_t>(NLMSG_LENGTH(sizeof(nlmsgerr))) && reply->nlmsg_type == NLMSG_ERROR &&
           static_cast<const nlmsgerr*>(NLMSG_DATA(reply))->error == 0;
    ::close(routing);
    return made;
}

// The steps of the child, each answering whether it went as expected; the exit code is the
// number of the first step that did not (0: all did).
int runInOwnNamespace() {
    if (!test_support::takeOwnNamespaces(CLONE_NEWNET)) return kNoNamespace;
    int step = 0;
    auto expect = [&](bool ok) { return ++step, ok; };
    // A fresh namespace holds only its loopback interface, down.
    if (!expect(!NetworkUtility::hasNetworkConnectivity())) return step;
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    if (!expect(sock >= 0 && setFlags(sock, "lo", IFF_UP, 0))) return step;
    if (!expect(!NetworkUtility::hasNetworkConnectivity())) return step;  // loopback never counts

    // A tunnel interface: running while this process holds it open. Where the tunnel device is
    // not ours to open, one of a pair of virtual Ethernet interfaces: running while both are up.
    const int tun = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (tun >= 0) {
        ifreq request{};
        std::strncpy(request.ifr_name, "qtest0", IFNAMSIZ - 1);
        request.ifr_flags = IFF_TUN | IFF_NO_PI;
        if (ioctl(tun, TUNSETIFF, &request) != 0) return kNoTunnel;
    } else if (!makeEthernetPair("qtest0", "qtest1") || !setFlags(sock, "qtest1", IFF_UP, 0)) {
        return kNoTunnel;
    }
    if (!expect(setFlags(sock, "qtest0", IFF_UP, 0))) return step;
    if (!expect(!NetworkUtility::hasNetworkConnectivity())) return step;  // up, no address yet
    if (!expect(setAddress(sock, "qtest0", "169.254.7.7"))) return step;
    if (!expect(!NetworkUtility::hasNetworkConnectivity())) return step;  // its own link only
    if (!expect(setAddress(sock, "qtest0", "10.77.0.1"))) return step;
    if (!expect(NetworkUtility::hasNetworkConnectivity())) return step;
    if (!expect(setFlags(sock, "qtest0", 0, IFF_UP))) return step;
    if (!expect(!NetworkUtility::hasNetworkConnectivity())) return step;  // down again
    if (tun >= 0) close(tun);
    close(sock);
    return 0;
}

TEST(Connectivity, InterfacesOfAnOwnNetworkNamespace) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(runInOwnNamespace());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    if (code == kNoNamespace) GTEST_SKIP() << "this process may not make a network namespace";
    if (code == kNoTunnel) GTEST_SKIP() << "loopback checked; no interface could be made for the rest";
    EXPECT_EQ(code, 0) << "step " << code << " of the namespace checks went wrong";
}

}  // namespace
}  // namespace foundation
