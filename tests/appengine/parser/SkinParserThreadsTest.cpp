// The reader and the rest of the process: no connection for an external DTD or entity, and numbers
// read the same whatever locale another thread set, the process locale left alone.

#include "SkinParserTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <thread>

namespace SkinParserTest
{
namespace
{

// Counts the connections made to a port on 127.0.0.1, closing each at once.
class CLocalListener
{
public:
    // Port() stays 0 and no thread starts if any socket call fails, so a test must check the port
    // before it builds a URL from it.
    CLocalListener()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free port, and getsockname below reads back which one.
        // Parallel runs therefore don't compete for a fixed number.
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_socket, 16) != 0 || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            while (!m_stop.load())
            {
                // The 20 ms timeout brings the loop back to m_stop. A thread blocked in accept
                // with no client would never see the flag, and join would hang.
                pollfd wait{m_socket, POLLIN, 0};
                if (::poll(&wait, 1, 20) > 0)
                {
                    const int connection = ::accept(m_socket, nullptr, nullptr);
                    if (connection >= 0)
                    {
                        m_connections.fetch_add(1);
                        ::close(connection);
                    }
                }
            }
        });
    }
    ~CLocalListener()
    {
        // After StopAndCountConnections the thread is already joined, so this join is skipped. The
        // socket is closed last because the thread polls it until it ends.
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
        if (m_socket >= 0)
            ::close(m_socket);
    }
    int Port() const { return m_port; }
    // Stops accepting and counts also the connections still waiting in the backlog.
    int StopAndCountConnections()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
        // The thread has ended, so this one has the socket to itself. A zero timeout takes what is
        // already queued and doesn't wait for more; a socket that was never opened skips the loop.
        pollfd wait{m_socket, POLLIN, 0};
        while (m_socket >= 0 && ::poll(&wait, 1, 0) > 0)
        {
            const int connection = ::accept(m_socket, nullptr, nullptr);
            if (connection < 0)
                break;
            m_connections.fetch_add(1);
            ::close(connection);
        }
        return m_connections.load();
    }

private:
    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    // Written by the accepting thread and, once that is joined, by the thread that asks for the
    // count.
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

TEST(SkinParserThreads, ExternalDTDAndEntitiesAreNeverFetched)
{
    CLocalListener listener;
    ASSERT_NE(listener.Port(), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(listener.Port());
    // Three separate reasons to connect: the external subset, a general entity used in the
    // content, and a parameter entity expanded inside the internal subset. Each has its own path
    // on the listener's port.
    const std::string document = "<?xml version=\"1.0\"?>\n<!DOCTYPE SKIN SYSTEM \"" + url + "/skin.dtd\" [\n"
                                 "<!ENTITY remote SYSTEM \"" + url + "/entity.xml\">\n"
                                 "<!ENTITY % parameter SYSTEM \"" + url + "/parameter.dtd\">\n%parameter;\n]>\n"
                                 "<SKIN><ITEM/>&remote;</SKIN>";
    CRecorder recorder;
    recorder.Record({"ITEM"});
    recorder.parser.ParseText(document.c_str());
    // Count before looking at the events: stopping first also catches a connection that was made
    // but not yet accepted.
    EXPECT_EQ(listener.StopAndCountConnections(), 0);
    // Refusing the fetch doesn't end the parse: ITEM is still reported, and the unresolved
    // reference adds no event.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"+ITEM", "-ITEM"}));
}

TEST(SkinParserThreads, NumbersIgnoreTheProcessLocaleAndTheReaderLeavesItAlone)
{
    // Another thread sets the process locale, as a host may at any time.
    std::thread([] { std::setlocale(LC_ALL, "de_DE.UTF-8"); }).join();
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    if (before.find("de_DE") == std::string::npos)
        GTEST_SKIP() << "de_DE.UTF-8 is not available (scripts/deps.sh generates it)";

    // Meanwhile a thread formats numbers with the process locale: it must keep seeing a comma.
    std::atomic<bool> stop{false};
    std::atomic<int> points{0};
    std::thread watcher([&] {
        while (!stop.load())
        {
            char text[32];
            // With the German locale this gives "0,5", so text[1] is the separator. A point there
            // means that the process locale was switched, even briefly, during a parse.
            std::snprintf(text, sizeof text, "%.1f", 0.5);
            if (text[1] == '.')
                points.fetch_add(1);
        }
    });

    // Repeated so that parsing and the watcher's formatting overlap many times; one short parse
    // could fall between two of its checks.
    for (int pass = 0; pass < 20; ++pass)
    {
        CRecorder recorder;
        recorder.Record({"ITEM"});
        EXPECT_TRUE(recorder.parser.ParseText(R"(<SKIN><VARIABLE id="h" formula="1/2"/><VARIABLE id="g" formula="2.5*2"/>
            <VARIABLE id="t" formula="1/3"/><REPEAT count="1.5+1" start="-1"><ITEM i="$index$" h="$h$" g="$g$" t="$t$"/></REPEAT></SKIN>)"));
        // The count 1.5+1 is 2.5 and gives two rounds, with the index running from -1 to 0. The
        // product 2.5*2 must be 5: a reader that expects a comma would stop after the 2. The long
        // value of 1/3 shows that no digits of the double are lost.
        EXPECT_EQ(recorder.events, (std::vector<std::string>{"+ITEM g=5 h=0.5 i=-1 t=0.33333333333333331483", "-ITEM",
                                                             "+ITEM g=5 h=0.5 i=0 t=0.33333333333333331483", "-ITEM"}));
    }
    stop.store(true);
    watcher.join();
    EXPECT_EQ(points.load(), 0);
    EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), before);
    // The locale belongs to the whole process, so it is put back for the tests that run after this
    // one.
    std::setlocale(LC_ALL, "C");
}

} // namespace
} // namespace SkinParserTest
