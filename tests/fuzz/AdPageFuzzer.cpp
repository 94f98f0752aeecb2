// Feeds an ad page's events to a web ad view (cirrel::ads::WebView), each fired by
// the JVM's web-view stand-in from a Java thread as the page would, and checks what
// reaches the view's listener, the launcher and the page against a model of the view.
//
// Input: a flags byte (bit 0 an image ad, bit 1 "track" is "true", bit 2 the game
// takes every action, bit 3 the ad has a "link", bits 4-5 "adDisplayTimes"), the
// lengths of "content" and "link" (one byte each), their bytes, then one event a line:
// "P" and a URL that loaded, "F" and one that failed, "L" and a clicked link, "S", "H",
// "R" and "N" the game's show, hide, reset and load again, "C" and a content the next
// ad loads with, "T" and "U" a show and a hide whose platform call throws, "X" the view
// destroyed (its Java view keeps firing), any other first byte and the rest a bridge call.
// Properties: a link is opened outside (verdict 2, or the launcher) only when it is
// http or https; the listener hears calls and links only as the view routes them; the
// image page holds the ad's link and content only inside its string and attributes;
// after a refused load nothing of the ad before is shown or counted.
//
// With bit 6 of the flags the input drives a natively drawn ad view instead
// (cirrel::ads::RendererView), whose images come from a server on the loopback that
// holds each request until the input answers it. Its events, one a line: "N" and a
// name, a new ad of that name; "D" the server answers one held request; "S", "H", "R"
// and "X" as above. Properties: the image drawn is the last ad's, a replaced download's
// never, and the impression is the drawn ad's.
#include "FuzzCloud.h"
#include "FuzzFolder.h"
#include "FuzzJvm.h"

#include "cloud/ads/Renderer.h"
#include "cloud/ads/RendererView.h"
#include "cloud/ads/WebView.h"
#include "java/JavaException.h"
#include "java/Jni.h"
#include "lang/event.h"
#include "pf/WebViewLuaListener.h"
#include "support/cloud/RecordingViewListener.h"
#include "support/jvm/Jvm.h"
#include "support/webview/WebViewStandIn.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using fuzzcloud::fault;
using Events = std::vector<std::string>;

const int WIDTH = 320;
const int HEIGHT = 50;
const std::string SCHEME = "zelvor://";
const std::string BRIDGE =
    "if (typeof(Zelvor) == 'undefined') { Zelvor = {}; };if (typeof(Zelvor.Nimbara) == 'undefined') { "
    "Zelvor.Nimbara = {}; };if (typeof(Zelvor.Nimbara.Ads) == 'undefined') { Zelvor.Nimbara.Ads = {}; };"
    "Zelvor.Nimbara.Ads.trackImpression = function (adId) {callNativeFunction('trackImpression ' + adId);};"
    "Zelvor.Nimbara.Ads.trackClick = function (linkId) {callNativeFunction('trackClick ' + linkId);};";
const std::string PAGE_HEAD = "document.body.innerHTML=\"";
const std::string PAGE_TAIL = ";document.ontouchmove=function(e){e.preventDefault()};"
                              "document.body.style.webkitUserSelect='none';"
                              "document.body.style.webkitTouchCallout='none';"
                              "document.body.style.webkitTapHighlightColor='rgba(0,0,0,0)';";

// A text as it reaches the page or comes back from it: through a Java string.
std::string throughJava(const std::string& text)
{
    return java::detail::toUTF8(java::detail::toUTF16(text));
}

// http or https, and a URL with an origin (its host is the URL target's to check).
bool isWeb(const std::string& url)
{
    std::string head = url.substr(0, 8);
    for (char& c : head)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return (head.rfind("http://", 0) == 0 || head == "https://") && !pf::WebViewLuaListener::getOrigin(url).empty();
}

int hex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The value of the JavaScript double-quoted string literal starting at text[at], as
// the page's engine reads it; at ends past the closing quote.
std::u16string scriptString(const std::u16string& text, size_t& at, const std::string& page)
{
    std::u16string out;
    while (true) {
        if (at >= text.size())
            fault("image page string without its end", page);
        const char16_t c = text[at++];
        if (c == u'"')
            return out;
        if (c == u'\n' || c == u'\r')
            fault("line break inside the image page's string", page);
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (at >= text.size())
            fault("image page string ends in an escape", page);
        const char16_t e = text[at++];
        const auto digits = [&](size_t n) {
            unsigned v = 0;
            for (size_t i = 0; i < n; ++i) {
                const int d = at < text.size() && text[at] < 0x80 ? hex(static_cast<char>(text[at])) : -1;
                if (d < 0)
                    fault("malformed escape in the image page's string", page);
                v = v * 16 + static_cast<unsigned>(d);
                ++at;
            }
            return static_cast<char16_t>(v);
        };
        switch (e) {
        case u'x': out += digits(2); break;
        case u'u': out += digits(4); break;
        case u'n': out += u'\n'; break;
        case u'r': out += u'\r'; break;
        case u't': out += u'\t'; break;
        case u'b': out += u'\b'; break;
        case u'f': out += u'\f'; break;
        case u'v': out += u'\v'; break;
        case u'0': out += u'\0'; break;
        case u'\n':
        case u'\r': fault("line continuation inside the image page's string", page);
        default: out += e;
        }
    }
}

// The value of a single-quoted HTML attribute: character references decoded.
std::string attribute(const std::string& raw, const std::string& page)
{
    static const struct
    {
        const char* name;
        const char* text;
    } named[] = {{"amp;", "&"}, {"lt;", "<"}, {"gt;", ">"}, {"quot;", "\""}, {"apos;", "'"}};
    std::u16string out;
    const std::u16string in = java::detail::toUTF16(raw);
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != u'&') {
            out += in[i];
            continue;
        }
        const std::string rest = java::detail::toUTF8(in.substr(i + 1, 12));
        bool done = false;
        for (const auto& n : named)
            if (rest.rfind(n.name, 0) == 0) {
                out += java::detail::toUTF16(n.text);
                i += std::char_traits<char>::length(n.name);
                done = true;
                break;
            }
        if (done)
            continue;
        if (rest[0] == '#') {
            const bool isHex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
            size_t j = isHex ? 2 : 1;
            unsigned v = 0;
            while (j < rest.size() && (isHex ? hex(rest[j]) >= 0 : rest[j] >= '0' && rest[j] <= '9'))
                v = v * (isHex ? 16 : 10) + static_cast<unsigned>(hex(rest[j++]));
            if (j < rest.size() && rest[j] == ';' && j > (isHex ? 2u : 1u) && v < 0x10000) {
                out += static_cast<char16_t>(v);
                i += j + 1;
                continue;
            }
        }
        fault("unescaped & in an image page attribute", page);
    }
    return java::detail::toUTF8(out);
}

// The page the view writes for an image ad: the link and the content only inside
// their attributes, inside the script's one string, and nothing after it but the tail.
void checkImagePage(const std::string& page, const std::string& link, const std::string& content)
{
    if (page.rfind(PAGE_HEAD, 0) != 0)
        fault("image page with another start", page);
    const std::u16string units = java::detail::toUTF16(page);
    size_t at = java::detail::toUTF16(PAGE_HEAD).size();
    const std::string html = java::detail::toUTF8(scriptString(units, at, page));
    if (java::detail::toUTF8(units.substr(at)) != PAGE_TAIL)
        fault("image page script goes on after its string", page);

    const std::string open = "<a href='";
    const std::string middle = "' target='_blank'><img src='";
    const std::string close = "'/></a>";
    const size_t linkEnd = html.find('\'', open.size());
    if (html.rfind(open, 0) != 0 || linkEnd == std::string::npos || html.compare(linkEnd, middle.size(), middle) != 0)
        fault("image page link leaves its attribute", html);
    const size_t contentStart = linkEnd + middle.size();
    const size_t contentEnd = html.find('\'', contentStart);
    if (contentEnd == std::string::npos || html.substr(contentEnd) != close)
        fault("image page content leaves its attribute", html);
    if (attribute(html.substr(open.size(), linkEnd - open.size()), page) != throughJava(link))
        fault("image page holds another link", page);
    if (attribute(html.substr(contentStart, contentEnd - contentStart), page) != throughJava(content))
        fault("image page holds another content", page);
}

// The launcher's targets in the services' journal: one call a line, matched at the
// line's start only, since a target may itself hold the call's text.
std::vector<std::string> opened()
{
    std::vector<std::string> out;
    const std::string journal = testwebview::takeServiceCalls();
    const std::string call = "Launcher.openURL(";
    for (const std::string& line :
         fuzzcloud::split(reinterpret_cast<const uint8_t*>(journal.data()), journal.size(), '\n')) {
        if (line.rfind(call, 0) != 0)
            continue;
        const size_t end = !line.empty() && line.back() == ')' ? line.size() - 1 : line.size();
        out.push_back(line.substr(call.size(), end - call.size()));
    }
    return out;
}

std::vector<std::string> lines(const std::string& input)
{
    std::vector<std::string> out =
        fuzzcloud::split(reinterpret_cast<const uint8_t*>(input.data()), input.size(), '\n');
    // Java receives C strings.
    for (std::string& line : out)
        line = line.c_str();
    return out;
}

struct Ad
{
    bool image;
    bool track;
    bool hasLink;
    int limit;
    std::string content;
    std::string link;
};

void run(const Ad& ad, const std::string& events, bool takesActions)
{
    cirrel::ads::View::Properties properties = {{"type", "ad"},
                                                {"adType", "banner"},
                                                {"contentType", ad.image ? "image" : "rich-media"},
                                                {"content", ad.content}};
    if (ad.track)
        properties["track"] = "true";
    if (ad.hasLink)
        properties["link"] = ad.link;
    if (ad.limit)
        properties["adDisplayTimes"] = std::to_string(ad.limit);

    testsupport::RecordingViewListener listener;
    listener.handlesActions = takesActions;
    lang::Ptr<cirrel::ads::WebView> view(new cirrel::ads::WebView(&listener, 0, 0, WIDTH, HEIGHT));
    view->load(properties);
    const java::LocalRef wrapper = testwebview::latestWrapper();
    if (!wrapper.get())
        fault("no Java view after a load");
    testwebview::takeCalls();

    // The model: content that is not http or https is refused; the view keeps the
    // settings of the last ad it took, yet nothing that page reports makes it ready.
    bool accepted = false;
    bool image = false;
    bool track = false;
    int limit = 0;
    std::string content;
    std::string link;
    bool ready = false;
    bool visible = false;
    int shown = 0;
    bool alive = true;
    const auto loaded = [&](const std::string& next) {
        accepted = isWeb(next);
        ready = false;
        if (!accepted)
            return;
        image = ad.image;
        track = ad.track;
        limit = ad.limit;
        content = next;
        link = image && ad.hasLink ? ad.link : std::string();
        shown = 0;
    };
    loaded(ad.content);

    for (const std::string& line : lines(events)) {
        const char kind = line.empty() ? 'M' : line[0];
        const std::string text = line.empty() ? line : line.substr(1);
        const std::string received = throughJava(text);
        Events expected;
        std::vector<std::string> expectedOpened;
        std::string pageScripts;
        if (kind == 'P' || kind == 'F') {
            testwebview::firePageLoaded(wrapper, kind == 'P', text.c_str());
            if (alive && accepted) {
                if (!ready)
                    pageScripts = "asyncExecuteJavaScript(" + BRIDGE + ")";
                ready = kind == 'P';
                if (ready && !visible)
                    expected.push_back("state 3");
            }
        } else if (kind == 'L') {
            const int verdict = testwebview::fireLinkClicked(wrapper, text.c_str());
            const bool action = received.rfind(SCHEME, 0) == 0;
            const int want = !alive ? -2 : received.empty() || action || !isWeb(received) ? 0 : 2;
            if (verdict != want)
                fault("link verdict other than its scheme's", text);
            if (alive && accepted && action) {
                const std::string rest = received.substr(SCHEME.size());
                const size_t semicolon = rest.find(';');
                const std::string name = rest.substr(0, semicolon);
                const std::string target = semicolon == std::string::npos ? std::string() : rest.substr(semicolon + 1);
                if (!name.empty())
                    expected.push_back("action " + name);
                if ((name.empty() || !takesActions) && isWeb(target))
                    expectedOpened.push_back(target);
            } else if (alive && accepted && verdict == 2 && track) {
                expected.push_back("click ");
            }
        } else if (kind == 'S' || kind == 'H' || kind == 'R' || kind == 'N' || kind == 'C' || kind == 'X' ||
                   kind == 'T' || kind == 'U') {
            if (!alive)
                continue;
            if (kind == 'T' || kind == 'U') {
                // The view is left as it was before, or hidden, and reports nothing more.
                const bool show = kind == 'T';
                const bool can = show ? ready && !visible && (limit == 0 || shown < limit) : visible;
                testwebview::setFailing(show ? "show" : "hide", true);
                bool threw = false;
                try {
                    show ? view->show() : view->hide();
                } catch (const java::JavaException&) {
                    threw = true;
                }
                testwebview::setFailing(show ? "show" : "hide", false);
                if (threw != can)
                    fault("a failing platform call not passed on, or one that was never made", events);
                if (show && can)
                    expected = {"size " + std::to_string(WIDTH) + "x" + std::to_string(HEIGHT)};
                // A failed show leaves the view hidden; any hide, failed or not, hides it.
                if (!show)
                    visible = false;
                if (view->isVisible() != visible)
                    fault("a view whose platform call failed in another state", events);
            } else if (kind == 'S') {
                const bool can = ready && !visible && (limit == 0 || shown < limit);
                if (view->show() != can)
                    fault("show answered against the view's state", events);
                if (can) {
                    visible = true;
                    ++shown;
                    expected = {"size " + std::to_string(WIDTH) + "x" + std::to_string(HEIGHT), "state 1"};
                    if (track)
                        expected.push_back("impression ");
                }
            } else if (kind == 'H') {
                if (!view->hide())
                    fault("hide refused");
                if (visible)
                    expected = {"state 0", "size 0x0"};
                visible = false;
            } else if (kind == 'R') {
                view->reset();
                ready = false;
            } else if (kind == 'N' || kind == 'C') {
                if (kind == 'C')
                    properties["content"] = text;
                loaded(properties["content"]);
                if (view->load(properties) != accepted)
                    fault("a load answered against its content", events);
            } else {
                view = nullptr;
                alive = false;
            }
        } else {
            testwebview::fireCallNative(wrapper, text.c_str());
            const size_t space = received.find(' ');
            if (alive && accepted && space != std::string::npos) {
                const std::string command = received.substr(0, space);
                const size_t end = received.find(' ', space + 1);
                const std::string argument = received.substr(space + 1, end == std::string::npos ? end : end - space - 1);
                if (command == "trackImpression")
                    expected.push_back("impression " + argument);
                else if (command == "trackClick")
                    expected.push_back("click " + argument);
            }
        }
        lang::event::process(0.f);
        if (listener.events != expected) {
            std::string heard;
            for (const std::string& e : listener.events)
                heard += e + "\n";
            fault("the listener heard other than the view routes", line + "\n---\n" + heard);
        }
        listener.events.clear();
        if (opened() != expectedOpened)
            fault("the launcher opened other than the link's web target", line);

        const std::string scripts = testwebview::takeCalls();
        if (kind != 'P' && kind != 'F')
            continue;
        if (!image || pageScripts.empty()) {
            if (scripts != pageScripts)
                fault("page scripts other than the bridge", scripts);
            continue;
        }
        // The image page, then the bridge.
        const std::string head = "asyncExecuteJavaScript(";
        const std::string bridge = ")\n" + pageScripts;
        if (scripts.size() < head.size() + bridge.size() || scripts.rfind(head, 0) != 0 ||
            scripts.compare(scripts.size() - bridge.size(), bridge.size(), bridge) != 0)
            fault("image page and bridge not run in turn", scripts);
        checkImagePage(scripts.substr(head.size(), scripts.size() - head.size() - bridge.size()), link, content);
    }
}

// Plain HTTP on the loopback: every request is held until answer() or refuseAll().
class ImageServer
{
public:
    ImageServer()
    {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_listen, 64) != 0 || getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            fault("image server cannot listen");
        m_port = ntohs(address.sin_port);
        std::thread([this] { run(); }).detach();
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

    // Answers a held request, waiting for one to arrive; the path answered, "" when none came.
    std::string answer()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_arrived.wait_for(lock, std::chrono::seconds(20), [this] { return !m_held.empty(); }))
            return std::string();
        const auto [fd, path] = m_held.front();
        m_held.pop_front();
        lock.unlock();
        const std::string body = "image " + path;
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: image/x-fuzz\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        // A download that gave up has closed its end: no SIGPIPE for that.
        (void)!send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        close(fd);
        return path;
    }

    // Until resume(), held requests and new ones are closed unanswered: their downloads fail.
    void refuseAll()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_refusing = true;
        for (const auto& held : m_held)
            close(held.first);
        m_held.clear();
    }
    void resume()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_refusing = false;
    }

private:
    void run()
    {
        while (true) {
            const int fd = accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                continue;
            std::string request;
            char buffer[1024];
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
                const ssize_t n = read(fd, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<size_t>(n));
            }
            const size_t start = request.find(' ');
            const size_t end = start == std::string::npos ? start : request.find(' ', start + 1);
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_refusing || end == std::string::npos) {
                close(fd);
                continue;
            }
            m_held.emplace_back(fd, request.substr(start + 1, end - start - 1));
            m_arrived.notify_all();
        }
    }

    int m_listen = -1;
    int m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<std::pair<int, std::string>> m_held;
    bool m_refusing = false;
};

ImageServer& imageServer()
{
    static ImageServer* server = [] {
        // The HTTP layer copies the bundle's certificates before its first request.
        const std::string bundle = fuzzfolder::make("ad-page-bundle");
        std::filesystem::create_directories(bundle + "/data/certificates");
        std::ofstream(bundle + "/data/certificates/cacert.pem") << "# plain http only\n";
        testjvm::setBundleFolder(bundle);
        return new ImageServer;
    }();
    return *server;
}

class RecordingRenderer : public cirrel::ads::Renderer
{
public:
    bool onRenderableReady(const std::string&, cirrel::ads::Renderable& r) override
    {
        handed.push_back(r.data);
        return true;
    }
    void onShow(const std::string&) override {}
    void onHide(const std::string&) override {}

    std::vector<std::string> handed;
};

void runRenderer(const std::string& events)
{
    ImageServer& server = imageServer();
    testsupport::RecordingViewListener listener;
    RecordingRenderer renderer;
    lang::Ptr<cirrel::ads::RendererView> view(new cirrel::ads::RendererView(&listener, &renderer, "p"));
    size_t finished = 0;
    const lang::Ptr<lang::event::Link> counter =
        lang::event::listen(cirrel::ads::RendererView::DOWNLOAD_FINISHED, [&] { ++finished; });
    const auto destroy = [&] {
        // The view waits for its downloads: they fail at once.
        server.refuseAll();
        view = nullptr;
        server.resume();
    };

    // The model: each load has a path of its own; the last one's image is the one to draw.
    size_t loads = 0;
    size_t unanswered = 0;
    std::string current;
    std::string currentId;
    std::string drawnId;
    bool ready = false;
    bool visible = false;
    for (const std::string& line : lines(events)) {
        if (!view)
            break;
        const char kind = line.empty() ? 'M' : line[0];
        Events expected;
        if (kind == 'N') {
            std::string name;
            for (const char c : line.substr(1, 16))
                if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
                    name += c;
            current = "/" + std::to_string(++loads) + "/" + name;
            currentId = name;
            ++unanswered;
            ready = false;
            view->load({{"type", "ad"}, {"adType", "banner"}, {"contentType", "image"}, {"content", server.url(current)},
                        {"adId", name}});
        } else if (kind == 'D') {
            if (unanswered == 0)
                continue;
            const size_t before = finished;
            const std::string path = server.answer();
            if (path.empty())
                fault("an image request never arrived", events);
            --unanswered;
            for (int i = 0; i < 20000 && finished == before; ++i) {
                lang::event::process(0.f);
                if (finished == before)
                    usleep(1000);
            }
            if (finished == before)
                fault("an answered download never ended", events);
            if (path == current) {
                if (renderer.handed != std::vector<std::string>{"image " + current})
                    fault("the last ad's image not drawn, or drawn with another", events);
                drawnId = currentId;
                ready = true;
                if (!visible)
                    expected.push_back("state 3");
            } else if (!renderer.handed.empty()) {
                fault("a replaced download's image drawn", events);
            }
            renderer.handed.clear();
        } else if (kind == 'S') {
            const bool can = ready && !visible;
            if (view->show() != can)
                fault("show answered against the view's state", events);
            if (can) {
                visible = true;
                if (!drawnId.empty())
                    expected.push_back("impression " + drawnId);
                expected.push_back("state 1");
            }
        } else if (kind == 'H') {
            view->hide();
            if (visible)
                expected.push_back("state 0");
            visible = false;
        } else if (kind == 'R') {
            view->reset();
            ready = false;
        } else if (kind == 'X') {
            destroy();
        }
        lang::event::process(0.f);
        if (listener.events != expected)
            fault("the listener heard other than the drawn ad's", events);
        listener.events.clear();
    }
    if (view)
        destroy();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzjvm::start();
    fuzzcloud::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > (size_t(1) << 14))
        return 0;
    const uint8_t flags = data[0];
    const size_t contentSize = std::min<size_t>(data[1], size - 3);
    const size_t linkSize = std::min<size_t>(data[2], size - 3 - contentSize);
    const char* bytes = reinterpret_cast<const char*>(data + 3);
    Ad ad;
    ad.image = flags & 1;
    ad.track = flags & 2;
    ad.hasLink = flags & 8;
    ad.limit = (flags >> 4) & 3;
    ad.content.assign(bytes, contentSize);
    ad.link.assign(bytes + contentSize, linkSize);
    const std::string events(bytes + contentSize + linkSize, size - 3 - contentSize - linkSize);

    lang::event::clearEvents();
    fuzzjvm::dropJournals();
    if (flags & 64)
        runRenderer(events);
    else
        run(ad, events, flags & 4);
    lang::event::clearEvents();
    fuzzjvm::dropJournals();
    return 0;
}
