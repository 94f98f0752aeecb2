// The desktop host: runs the engine as a phone would, headless or in an X11 window. It
// makes a GL ES 2 surface, starts a JVM with the app's Java stand-ins, and lets the Java
// renderer thread load libCatapax.so and call its entry points, frame by frame.
#include "BackBuffer.h"
#include "EglSurface.h"
#include "SceneApp.h"
#include "WindowSurface.h"

#include "cloud/Cloud.h"

#include "img/ImageWriter.h"
#include "img/SurfaceFormat.h"
#include "io/FileOutputStream.h"
#include "java/Jni.h"
#include "lang/log.h"

#include <GLES2/gl2.h>
#include <jni.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The VM handles SIGSEGV itself and keeps memory that it never frees.
extern "C" const char* __asan_default_options()
{
    // With handle_segv=0 ASan leaves SIGSEGV to the VM, and allow_user_segv_handler=1 lets the VM
    // install its own handler. Leak detection would report at exit what the VM keeps.
    return "handle_segv=0:allow_user_segv_handler=1:detect_leaks=0";
}
#endif

namespace smoke {
// The smoke game logs the device in to the cloud server.
void enableCloudLogin();
} // namespace smoke

// Start-up makes the smoke game instead of the demo.
void useSmokeApp();

namespace {

// What the command line asks for. Once parse returns, bundle names a readable folder, and frames
// and the sizes are within range. An empty events, capture, record or cloud means that the option
// was not given. main makes the paths absolute before it changes the working folder, so run and
// play can use them as they are.
struct Options
{
    std::string bundle; // by default the demo's, or the engine's assets for the smoke game
    std::string appdata = "out/appdata";
    int frames = 60;
    // Tells an explicit --frames 60 from the default of 60: a window runs without a limit only
    // when the option was absent.
    bool framesGiven = false;
    int width = 320;
    int height = 240;
    std::string events;
    std::string capture;
    // Every Nth frame written as DIR/frame-NNNN.png; 0 writes none.
    int captureEvery = 0;
    std::string captureDir;
    std::string record;
    std::string cloud;
    bool scene = false;
    bool smoke = false;
    bool window = false;
};

// Printed on stdout for --help, and on stderr after the message of any std::invalid_argument that
// reaches main. It has to be kept in step with parse and with the exit statuses of main and play.
const char* const USAGE =
    "usage: catapax-host [--smoke | --scene] [--window] [--bundle DIR] [--appdata DIR] [--frames N]\n"
    "                    [--size WxH] [--events FILE] [--capture FILE.png] [--capture-every N DIR]\n"
    "                    [--record FILE.wav] [--cloud URL]\n"
    "  --smoke    runs the smoke game (a square under the last touch, a text field) instead\n"
    "             of the demo game\n"
    "  --scene    runs the scene application on the bundle's data/main.json instead of\n"
    "             the demo game (default bundle: the sample scene's)\n"
    "  --window   plays in an X11 window of --size (DISPLAY must name an X server) until the\n"
    "             window is closed or Escape is pressed, 60 frames a second; --frames, when\n"
    "             given, ends the run earlier. Mouse button 1 is one touch: press is down,\n"
    "             drag is move, release is up, at the window's pixels. Keys: a printable\n"
    "             key types its character as a key-down (key code 0, characters beyond\n"
    "             U+FFFF as two UTF-16 units), BackSpace is key 67 with character 8, Return\n"
    "             key 66 with character 10, F1 the back key 4, F2 the menu key 82, each\n"
    "             down and up. Captures read a frame before it is shown\n"
    "  --bundle   folder of the packaged assets (default: the demo's; the engine's assets\n"
    "             with --smoke, the sample scene's with --scene); it is also the app's data\n"
    "             folder, where plain saves go, whatever the working folder\n"
    "  --appdata  the app's private data folder, made if missing (default: out/appdata)\n"
    "  --frames   frames to draw (default: 60; with --window, until the window closes)\n"
    "  --size     surface size in pixels (default: 320x240)\n"
    "  --events   timed input, one event a line: FRAME COMMAND ARGS, with the commands\n"
    "             down|move|up|outside X Y [POINTER], cancel, key CODE DOWN CHAR,\n"
    "             text CHARS, pause, resume, resize W H, url TEXT; and for the latest page\n"
    "             view and video player: page-loaded OK [URL] (OK 0|1, URL by default the\n"
    "             one the view last loaded), page-link URL (prints the verdict), page-call\n"
    "             TEXT, video-started, video-ended REASON [POSITION DURATION]; await-page N\n"
    "             holds the later events until N page views were made and the latest\n"
    "             loaded a URL, await-video N until N videos were played (held frames\n"
    "             sleep 10 ms); page and video events go one a frame\n"
    "  --capture  writes the last frame as PNG\n"
    "  --capture-every  writes every Nth frame as DIR/frame-NNNN.png (DIR made if missing)\n"
    "  --record   writes the audio the engine played as WAV; headless, each frame adds\n"
    "             1/60 s of the mixer's output, so the recording follows the frames\n"
    "  --cloud    the cloud server's URL (its CA in the bundle's\n"
    "             data/certificates/cacert.pem): the game builds its online objects, the\n"
    "             smoke game logs the device in and prints whether it did\n"
    "exit status: 0 when the run ends (the frames are drawn, the game asks to stop, or the\n"
    "window is closed), 1 when the engine reports a failure (after writing the capture and\n"
    "the recording) or a file cannot be written at the end, 2 for bad options, a bundle\n"
    "folder that cannot be read, an events file that cannot be read, a capture or recording\n"
    "path that cannot be written, or a folder that cannot be made\n";

// The whole text must be one decimal number that fits an int. "12px" stops at the p, an empty text
// has no digits and 99999999999 is out of range, so all three throw. "-5" passes, which is why
// parse checks the ranges itself.
int parseInt(const std::string& text, const char* what)
{
    int v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size())
        throw std::invalid_argument(std::string(what) + ": not a whole number: " + text);
    return v;
}

// Options without a value are handled first, each ending its turn with continue. What is left
// needs at least one more argument, which is taken as it stands even when it begins with dashes.
// When an option is repeated, the last value counts. Defaults that depend on other options, and
// most range checks, wait until the loop is over, so the order of the options does not matter to
// them. Errors leave as std::invalid_argument, which main turns into status 2.
Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--scene") {
            o.scene = true;
            continue;
        }
        if (a == "--smoke") {
            o.smoke = true;
            continue;
        }
        if (a == "--window") {
            o.window = true;
            continue;
        }
        if (a == "--help" || a == "-h") {
            std::fputs(USAGE, stdout);
            std::exit(0);
        }
        if (i + 1 >= argc)
            throw std::invalid_argument(a == "" ? "empty option" : "missing value after " + a);
        if (a == "--capture-every") {
            if (i + 2 >= argc)
                throw std::invalid_argument("--capture-every: N and DIR expected");
            // Takes two arguments, so it cannot share the single-value path below. The bound of 1
            // also keeps play from dividing by zero, since 0 is the value that stands for no
            // captures.
            o.captureEvery = parseInt(argv[++i], "--capture-every");
            o.captureDir = argv[++i];
            if (o.captureEvery < 1)
                throw std::invalid_argument("--capture-every: at least 1");
            continue;
        }
        const std::string v = argv[++i];
        if (a == "--bundle")
            o.bundle = v;
        else if (a == "--appdata")
            o.appdata = v;
        else if (a == "--frames") {
            o.frames = parseInt(v, "--frames");
            o.framesGiven = true;
        }
        else if (a == "--size") {
            // "640x480" splits at index 3 into "640" and "480". Only the first x splits:
            // "640x480x2" leaves "480x2" for the height, and "x480" an empty width, and parseInt
            // refuses both.
            const size_t x = v.find('x');
            if (x == std::string::npos)
                throw std::invalid_argument("--size: WIDTHxHEIGHT expected: " + v);
            o.width = parseInt(v.substr(0, x), "--size");
            o.height = parseInt(v.substr(x + 1), "--size");
        } else if (a == "--events")
            o.events = v;
        else if (a == "--capture")
            o.capture = v;
        else if (a == "--cloud")
            o.cloud = v;
        else if (a == "--record")
            o.record = v;
        else
            throw std::invalid_argument("unknown option " + a);
    }
    if (o.frames < 1)
        throw std::invalid_argument("--frames: at least 1");
    if (o.bundle.empty())
        o.bundle = o.smoke ? CATAPAX_ASSETS_BUNDLE : o.scene ? CATAPAX_SCENE_BUNDLE : CATAPAX_DEFAULT_BUNDLE;
    struct stat folder{};
    // Search permission is asked for as well as read permission, because main later enters this
    // folder with chdir.
    if (stat(o.bundle.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) || access(o.bundle.c_str(), R_OK | X_OK) != 0)
        throw std::invalid_argument("--bundle: no readable folder " + o.bundle);
    // At the upper limit a frame read back takes 8192 * 8192 * 4 bytes, 256 MiB.
    if (o.width < 1 || o.height < 1 || o.width > 8192 || o.height > 8192)
        throw std::invalid_argument("--size: 1 to 8192 pixels each way");
    return o;
}

void makeFolder(const std::string& path, const char* option)
{
    // An existing folder is no error. The second test catches a path that exists but is something
    // other than a folder. Failures are thrown as std::invalid_argument, so they end with status 2
    // like any bad option.
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (!error && !std::filesystem::is_directory(path, error))
        error = std::make_error_code(std::errc::not_a_directory);
    if (error)
        throw std::invalid_argument(std::string(option) + ": cannot make the folder " + path + ": " + error.message());
}

// A file written at the end of the run: one that cannot be made is refused at the start.
void checkWritable(const std::string& path, const char* option)
{
    // An empty path means that the option was not given.
    if (path.empty())
        return;
    // O_EXCL makes the open succeed only if this call created the file. So the unlink below
    // removes nothing but the probe's own file, and a file that was there before is kept.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(path.c_str());
        return;
    }
    // The file exists already: it is opened without O_TRUNC, so its old content stays until the
    // end of the run. O_NONBLOCK keeps a named pipe without a reader from blocking here; that open
    // fails instead. For any other errno the first failure is the one reported.
    if (errno == EEXIST)
        fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw std::invalid_argument(std::string(option) + ": cannot write " + path + ": " + std::strerror(errno));
    ::close(fd);
}

// The failures that the natives report in the log instead of throwing into the VM
// ("Throwable from mainloop, exiting...", start-up failures); entry points run on the
// Java renderer thread.
class FailureWatch : public lang::log::Listener
{
public:
    // The log is given this object's address, so the destructor has to take it back and copies are
    // forbidden. run declares the watch first, which makes it outlive the surface and the VM.
    FailureWatch() { lang::log::addListener(this); }
    ~FailureWatch() override { lang::log::removeListener(this); }
    FailureWatch(const FailureWatch&) = delete;
    FailureWatch& operator=(const FailureWatch&) = delete;

    void onLogEvent(const lang::log::Event& event) override
    {
        // Only records of priority 0 or 1 (or lower) under this exact tag are looked at; the
        // message must then begin with one of the phrases below.
        if (event.priority > 1 || event.tag != "Framework")
            return;
        const std::string& m = event.message;
        for (const char* start : {"Throwable from ", "Exception from ", "Unknown exception from ", "Assertion failed"}) {
            // rfind with position 0 can match only at the start of the message, so a phrase
            // further in does not count. The return after the first match stores a message once.
            if (m.rfind(start, 0) == 0) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_failures.push_back(m);
                return;
            }
        }
    }

    std::vector<std::string> failures() const
    {
        // Hands out a copy made under the lock, so the caller can walk through it while another
        // thread logs a further failure.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_failures;
    }

private:
    // Guards m_failures, which the logging threads append to while play reads it. It is mutable so
    // that the const failures() can lock it.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_failures;
};

int64_t nowMicros()
{
    // The monotonic clock is the one sleepUntil waits on, so Pacer can turn these values into
    // deadlines, and a change of the wall clock disturbs neither. A time of 2 s and 500000 ns
    // gives 2000500.
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// A Java exception left by the last call becomes a C++ one with its text.
void check(JNIEnv* env, const char* what)
{
    if (!env->ExceptionCheck())
        return;
    // The throwable is fetched before the exception is cleared, and cleared before FindClass, as
    // most JNI functions must not be called while an exception is pending.
    jthrowable e = env->ExceptionOccurred();
    env->ExceptionClear();
    std::string text = what;
    jclass throwable = env->FindClass("java/lang/Throwable");
    jmethodID toString = env->GetMethodID(throwable, "toString", "()Ljava/lang/String;");
    if (auto s = static_cast<jstring>(env->CallObjectMethod(e, toString))) {
        // GetStringLength counts UTF-16 units, so a character beyond U+FFFF takes two places here,
        // and toUTF8 gets the whole pair.
        std::u16string units(static_cast<size_t>(env->GetStringLength(s)), u'\0');
        env->GetStringRegion(s, 0, static_cast<jsize>(units.size()), reinterpret_cast<jchar*>(units.data()));
        text += ": " + java::detail::toUTF8(units);
    }
    // toString may itself have thrown. It then returned null, the message is just what the caller
    // passed, and this clears the second exception so that later JNI calls, such as the driver's
    // stop, are allowed.
    env->ExceptionClear();
    throw std::runtime_error(text);
}

// Creates the VM and attaches the calling thread to it. The returned JNIEnv is valid on this
// thread only, so play has to run on the same one.
JNIEnv* startJvm(JavaVM** vm, const Options& o)
{
    std::vector<std::string> texts = {
        "-Djava.class.path=" CATAPAX_HOST_JAR,
        "-Dcatapax.bundle=" + o.bundle,
        "-Djava.awt.headless=true",
    };
    // JavaVMOption holds bare pointers into texts. They are taken after texts is complete, and
    // texts must stay unchanged until JNI_CreateJavaVM returns, as growing it could move the
    // strings.
    std::vector<JavaVMOption> options;
    for (std::string& t : texts)
        options.push_back(JavaVMOption{t.data(), nullptr});
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = static_cast<jint>(options.size());
    args.options = options.data();
    // An option that the VM does not know makes the start fail instead of being skipped.
    args.ignoreUnrecognized = JNI_FALSE;
    JNIEnv* env = nullptr;
    if (JNI_CreateJavaVM(vm, reinterpret_cast<void**>(&env), &args) != JNI_OK)
        throw std::runtime_error("JNI_CreateJavaVM failed");
    return env;
}

// The engine's conversion: paths and texts beyond U+FFFF reach Java unchanged.
jstring text(JNIEnv* env, const std::string& s)
{
    const std::u16string units = java::detail::toUTF16(s);
    // The result is a local reference. Nothing frees it by itself while play runs, so code that
    // calls this in a loop has to delete it.
    jstring j = env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
    check(env, "NewString");
    return j;
}

// Writes the low bytes of v, lowest first, whatever the byte order of the machine: 44100 is
// 0xAC44, so four bytes come out as 44 AC 00 00.
void writeLittle(std::ofstream& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.put(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The defaults give writeRecording a valid format when no audio output was opened; the file then
// has a header and no samples.
struct Recording
{
    bool opened = false;
    uint32_t rate = 44100, channels = 2, bits = 16;
    std::vector<char> pcm;
};

// The PCM that the Java audio track pulled from the mixer.
Recording takeRecording(JNIEnv* env)
{
    // Copies the sound out of the Java object, so that the result depends neither on the VM nor on
    // the engine and can be written after the stop. Without an output the defaults come back, with
    // opened still false.
    jclass cls = env->FindClass("com/zelvor/morvane/AudioOutput");
    check(env, "AudioOutput");
    jobject output =
        env->CallStaticObjectMethod(cls, env->GetStaticMethodID(cls, "latest", "()Lcom/zelvor/morvane/AudioOutput;"));
    check(env, "AudioOutput.latest");
    Recording r;
    if (!output)
        return r;
    r.opened = true;
    r.rate = static_cast<uint32_t>(env->CallIntMethod(output, env->GetMethodID(cls, "samplesPerSecond", "()I")));
    r.channels = static_cast<uint32_t>(env->CallIntMethod(output, env->GetMethodID(cls, "channels", "()I")));
    r.bits = static_cast<uint32_t>(env->CallIntMethod(output, env->GetMethodID(cls, "bitsPerSample", "()I")));
    auto bytes = static_cast<jbyteArray>(env->CallObjectMethod(output, env->GetMethodID(cls, "captured", "()[B")));
    check(env, "AudioOutput.captured");
    r.pcm.resize(static_cast<size_t>(env->GetArrayLength(bytes)));
    if (!r.pcm.empty())
        env->GetByteArrayRegion(bytes, 0, static_cast<jsize>(r.pcm.size()), reinterpret_cast<jbyte*>(r.pcm.data()));
    return r;
}

void writeRecording(const Recording& r, const std::string& path)
{
    // Only a note: the file is written all the same, with an empty data chunk.
    if (!r.opened)
        std::printf("no audio output was opened: %s holds silence of no length\n", path.c_str());
    std::ofstream out(path, std::ios::binary);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    const auto size = static_cast<uint32_t>(r.pcm.size());
    // Bytes for one sample of every channel: 2 channels of 16 bits make 4, and at 44100 Hz the
    // byte rate below becomes 176400.
    const uint32_t block = r.channels * r.bits / 8;
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte head. The 36 are "WAVE" (4), the format chunk (8 +
    // 16) and the head of the data chunk (8), so an empty recording makes a file of 44 bytes.
    writeLittle(out, 36 + size, 4);
    out.write("WAVEfmt ", 8);
    writeLittle(out, 16, 4);
    // Format 1 is plain PCM.
    writeLittle(out, 1, 2);
    writeLittle(out, r.channels, 2);
    writeLittle(out, r.rate, 4);
    writeLittle(out, r.rate * block, 4);
    writeLittle(out, block, 2);
    writeLittle(out, r.bits, 2);
    out.write("data", 4);
    writeLittle(out, size, 4);
    out.write(r.pcm.data(), static_cast<std::streamsize>(r.pcm.size()));
    // Closing flushes what is still buffered, so the test after it also catches a disk that filled
    // up at the end.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// The pixels must have the layout that readBackBuffer returns for o.width by o.height: four bytes
// each in the order R, G, B, A, top row first, without padding.
void capture(const std::vector<uint8_t>& pixels, const Options& o, const std::string& path)
{
    io::FileOutputStream out(path);
    img::ImageWriter::writePNG(out, pixels.data(), o.width, o.height, img::SurfaceFormat::A8B8G8R8);
    out.close();
}

// Sleeps until the absolute monotonic time, in nanoseconds.
void sleepUntil(int64_t nanos)
{
    // A time already past returns at once. Because the deadline is absolute, a sleep cut short by
    // a signal can be repeated with the same value and does not grow longer.
    timespec t{};
    t.tv_sec = static_cast<time_t>(nanos / 1000000000);
    t.tv_nsec = static_cast<long>(nanos % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

// Frame k of a paced run is due at start + k/60 s.
class Pacer
{
public:
    Pacer() : m_start(nowMicros() * 1000) {}

    void wait()
    {
        ++m_frame;
        // Reckoned from the start and not from the last deadline, so the rounding does not add up:
        // frame 1 is due after 16666666 ns, frame 3 after 50000000 and frame 60 after exactly one
        // second.
        const int64_t due = m_start + m_frame * 1000000000 / 60;
        const int64_t now = nowMicros() * 1000;
        // Up to one period late, the schedule is kept: the sleep returns at once and the next
        // frame has less time to wait. Later than that, the schedule starts anew, so a long stall
        // is not followed by a burst of unpaced frames.
        if (now - due > 1000000000 / 60) {
            // A frame behind: start over from now instead of hurrying.
            m_start = now;
            m_frame = 0;
            return;
        }
        sleepUntil(due);
    }

private:
    int64_t m_start;
    int64_t m_frame = 0;
};

// Expects ascending values and at least one of them, since size() - 1 would wrap around on an
// empty list. With 100 values, 0.95 picks index 95; with 4, 0.5 picks index 2, the upper of the
// middle two. The min keeps a p of 1 inside the list.
double percentile(std::vector<double> sorted, double p)
{
    const size_t i = std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())));
    return sorted[i];
}

// Loads the engine, starts it, draws the frames, stops it and writes what was asked for.
int play(JNIEnv* env, const Options& o, FailureWatch& watch, host::WindowSurface* window)
{
    jclass driverClass = env->FindClass("com/zelvor/morvane/RendererDriver");
    check(env, "RendererDriver");
    env->CallStaticVoidMethod(driverClass, env->GetStaticMethodID(driverClass, "loadLibrary", "(Ljava/lang/String;)V"),
                              text(env, CATAPAX_LIBRARY));
    check(env, "loading " CATAPAX_LIBRARY);

    jobject driver;
    if (o.events.empty()) {
        driver = env->NewObject(driverClass, env->GetMethodID(driverClass, "<init>", "()V"));
        check(env, "RendererDriver");
    } else {
        driver = env->NewObject(driverClass, env->GetMethodID(driverClass, "<init>", "(Ljava/lang/String;)V"),
                                text(env, o.events));
        // An exception from this constructor is put down to the events file. Thrown again as
        // std::invalid_argument, it makes main print the usage and return 2 instead of 1.
        try {
            check(env, "--events");
        } catch (const std::runtime_error& e) {
            throw std::invalid_argument(e.what());
        }
    }
    // Looked up once, as the ids stay valid while the class is loaded and the frame loop uses them
    // again and again.
    const jmethodID start = env->GetMethodID(driverClass, "start", "(IILjava/lang/String;)Z");
    const jmethodID frame = env->GetMethodID(driverClass, "frame", "()Z");
    const jmethodID stop = env->GetMethodID(driverClass, "stop", "()V");
    const jmethodID input = env->GetMethodID(driverClass, "input", "(Ljava/lang/String;)V");

    // Headless frames run faster than real time: the recording follows the frames instead.
    jclass audioClass = env->FindClass("com/zelvor/morvane/AudioOutput");
    check(env, "AudioOutput");
    const jmethodID advanceAudio = env->GetStaticMethodID(audioClass, "advanceFrame", "(I)V");
    check(env, "AudioOutput.advanceFrame");
    if (!window) {
        env->CallStaticVoidMethod(audioClass, env->GetStaticMethodID(audioClass, "setFrameMode", "(Z)V"), JNI_TRUE);
        check(env, "AudioOutput.setFrameMode");
    }

    // The address is set before the driver's start, so it is in place when the engine comes up.
    if (!o.cloud.empty()) {
        cirrel::Cloud::setServerUrl(o.cloud);
        if (o.smoke)
            smoke::enableCloudLogin();
    }
    std::printf("catapax-host: %dx%d, bundle %s, app data %s\n", o.width, o.height, o.bundle.c_str(),
                o.appdata.c_str());
    const bool started = env->CallBooleanMethod(driver, start, o.width, o.height, text(env, o.appdata));
    check(env, "nativeInit");
    // A true result is not enough: the natives log their failures instead of throwing them, so the
    // watch is asked too.
    if (!started || !watch.failures().empty()) {
        for (const std::string& failure : watch.failures())
            std::fprintf(stderr, "catapax-host: the engine failed: %s\n", failure.c_str());
        std::fprintf(stderr, "catapax-host: the engine did not start\n");
        return 1;
    }

    // A window runs until it closes, unless --frames bounds it.
    const bool bounded = !window || o.framesGiven;
    // Without a bound the loop ends when the window closes, the engine asks to stop or something
    // throws. INT_MAX frames at 60 a second would take over 400 days.
    const int frames = bounded ? o.frames : INT_MAX;
    std::vector<double> times;
    // Not for an unbounded window, where INT_MAX doubles would ask for about 16 GiB.
    if (bounded)
        times.reserve(static_cast<size_t>(frames));
    // Progress is printed about ten times: every 6th frame of 60. The max keeps the step from
    // being 0 for fewer than 10 frames, as it divides below. An unbounded window prints every 600
    // frames, some 10 seconds.
    const int step = bounded ? std::max(1, frames / 10) : 600;
    bool going = true;
    std::vector<std::string> lines;
    // The last frame of a window, read before its swap leaves the back buffer undefined.
    std::vector<uint8_t> shown;
    Recording recording;
    Pacer pacer;
    const int64_t begun = nowMicros();
    // Whatever the frames raise, the engine's stop runs before it leaves, and before
    // anything is written at the end.
    std::exception_ptr raised;
    try {
        for (int i = 0; i < frames && going; ++i) {
            if (window) {
                lines.clear();
                // A closed window ends the run before another frame is drawn; shown then still
                // holds the one before.
                if (!window->poll(lines))
                    break;
                // The window's events reach the driver before the frame they came ahead of.
                for (const std::string& line : lines) {
                    jstring j = text(env, line);
                    env->CallVoidMethod(driver, input, j);
                    // Local references would otherwise pile up for the whole run. DeleteLocalRef
                    // is one of the few JNI functions allowed while an exception is pending, so it
                    // may come before the check.
                    env->DeleteLocalRef(j);
                    check(env, "input");
                }
            }
            const int64_t t0 = nowMicros();
            // When this turns false, the rest of the turn still runs, so the last frame is
            // counted, captured and shown like the others.
            going = env->CallBooleanMethod(driver, frame);
            check(env, "nativeUpdate");
            // Where a device swaps buffers: the frame is done drawing.
            glFinish();
            // In milliseconds, taken after glFinish so that the drawing itself is included, and
            // before the captures, the swap and the pacing, which are not part of the figure.
            times.push_back(static_cast<double>(nowMicros() - t0) / 1000.0);
            if (!window) {
                env->CallStaticVoidMethod(audioClass, advanceAudio, 60);
                check(env, "AudioOutput.advanceFrame");
            }
            // One read of the frame serves both captures.
            const bool every = o.captureEvery > 0 && (i + 1) % o.captureEvery == 0;
            std::vector<uint8_t> pixels;
            // With --capture, each frame of a window is read, because which one is the last is
            // known only once it has been swapped away.
            if (every || (window && !o.capture.empty()))
                pixels = host::readBackBuffer(o.width, o.height);
            if (every) {
                char name[32];
                // Frames are numbered from 1: the first gives /frame-0001.png. The width of 4 is a
                // minimum, and even a ten-digit number makes only 21 characters, which fit in the
                // 32.
                std::snprintf(name, sizeof name, "/frame-%04d.png", i + 1);
                capture(pixels, o, o.captureDir + name);
            }
            if (window) {
                // The pixels are moved away here, so the numbered capture above has to come first.
                if (!o.capture.empty())
                    shown = std::move(pixels);
                window->swap();
            }
            if ((i + 1) % step == 0 || i + 1 == frames || !going) {
                if (bounded)
                    std::printf("frame %d/%d  %.2f ms\n", i + 1, frames, times.back());
                else
                    std::printf("frame %d  %.2f ms\n", i + 1, times.back());
            }
            if (window)
                pacer.wait();
        }
        // A pbuffer is not swapped, so the last frame can still be read once after the loop. This
        // must happen before run destroys the surface.
        if (!o.capture.empty() && !window)
            shown = host::readBackBuffer(o.width, o.height);
        if (!o.record.empty())
            recording = takeRecording(env);
    } catch (...) {
        // Also skips the read-back and the recording above; the exception waits here until the
        // engine has been stopped.
        raised = std::current_exception();
    }
    const double total = static_cast<double>(nowMicros() - begun) / 1e6;

    // check has cleared any Java exception by now, so this call is allowed even after a failed
    // frame. If the stop fails as well, the earlier exception is the one kept, as the likelier
    // cause.
    try {
        env->CallVoidMethod(driver, stop);
        check(env, "nativeDeinit");
    } catch (...) {
        if (!raised)
            raised = std::current_exception();
    }
    // After an exception, neither the last capture nor the recording is written; numbered captures
    // already on disk stay.
    if (raised)
        std::rethrow_exception(raised);

    // Asked after the stop, so failures logged while stopping count too.
    const std::vector<std::string> failures = watch.failures();
    if (!failures.empty())
        std::printf("the engine failed after %zu frames\n", times.size());
    else if (!going)
        std::printf("the engine asked to stop after %zu frames\n", times.size());

    // Each file is tried, whatever became of the other.
    std::vector<std::string> unwritten;
    if (!o.capture.empty()) {
        // Happens when a window is closed before its first frame. This is not counted as a failed
        // write and leaves the exit status alone.
        if (shown.empty()) {
            std::printf("no frame was drawn: %s not written\n", o.capture.c_str());
        } else {
            try {
                capture(shown, o, o.capture);
                std::printf("wrote %s\n", o.capture.c_str());
            } catch (const std::exception& e) {
                // Kept instead of thrown, so that the recording is still tried and the timings are
                // printed; play returns 1 in the end.
                unwritten.push_back(e.what());
            }
        }
    }
    if (!o.record.empty()) {
        try {
            writeRecording(recording, o.record);
            std::printf("wrote %s\n", o.record.c_str());
        } catch (const std::exception& e) {
            unwritten.push_back(e.what());
        }
    }

    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double t : times)
        sum += t;
    // Guards the division by the number of frames as well as front, back and percentile, which all
    // need at least one value.
    if (times.empty())
        std::printf("no frames in %.2f s\n", total);
    else
        std::printf("%zu frames in %.2f s: mean %.2f ms, min %.2f, median %.2f, 95%% %.2f, max %.2f\n", times.size(),
                total, sum / static_cast<double>(times.size()), sorted.front(), percentile(sorted, 0.5),
                percentile(sorted, 0.95), sorted.back());
    // Reported last, after everything that could be written.
    for (const std::string& failure : watch.failures())
        std::fprintf(stderr, "catapax-host: the engine failed: %s\n", failure.c_str());
    for (const std::string& reason : unwritten)
        std::fprintf(stderr, "catapax-host: %s\n", reason.c_str());
    // 1 if the engine logged a failure at any point or a file could not be written, even when all
    // frames were drawn.
    return watch.failures().empty() && unwritten.empty() ? 0 : 1;
}

// The VM goes before the process does: DestroyJavaVM waits for every thread attached
// to it that is not a daemon, so that no exit-time destructor runs under one of them.
void endJvm(JavaVM* vm)
{
    // When the VM cannot be destroyed it lives on, so this thread only detaches and the engine
    // keeps its VM pointer.
    if (vm->DestroyJavaVM() != JNI_OK) {
        vm->DetachCurrentThread();
        return;
    }
    // The library's references that go at exit must find no VM rather than a destroyed one.
    java::jni::setJavaVirtualMachine(nullptr);
}

int run(const Options& o)
{
    // Made before anything else, so that failures logged during start-up are seen. The game is
    // chosen and the surface made current on this thread before the VM starts, as play expects to
    // draw at once.
    FailureWatch watch;
    if (o.scene)
        useSceneApp(o.width, o.height);
    else if (o.smoke)
        useSmokeApp();
    std::unique_ptr<host::EglSurface> pbuffer;
    std::unique_ptr<host::WindowSurface> window;
    if (o.window)
        window = std::make_unique<host::WindowSurface>(o.width, o.height, "catapax-host");
    else
        pbuffer = std::make_unique<host::EglSurface>(o.width, o.height);
    JavaVM* vm = nullptr;
    // Outside the try: if this throws, there is no VM to end.
    JNIEnv* env = startJvm(&vm, o);
    int status = 1;
    try {
        status = play(env, o, watch, window.get());
    } catch (...) {
        // No object owns the VM, so it is ended by hand on both ways out, while the surface and
        // the watch still exist.
        endJvm(vm);
        throw;
    }
    endJvm(vm);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    // Line buffering also when stdout is a file or a pipe, so progress shows up as it is printed
    // and keeps its order with the messages on stderr.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        Options o = parse(argc, argv);
        // The bundle folder becomes the working folder: the paths given keep their meaning.
        for (std::string* path : {&o.bundle, &o.appdata, &o.events, &o.capture, &o.captureDir, &o.record})
            if (!path->empty())
                *path = std::filesystem::absolute(*path).lexically_normal().string();
        // Folders come before the probes, so a capture or recording may go into a folder made
        // here. Both steps run ahead of the VM, so a bad path costs no run.
        makeFolder(o.appdata, "--appdata");
        if (o.captureEvery > 0)
            makeFolder(o.captureDir, "--capture-every");
        // Found now, not after the frames, where the game's stop would wait on them.
        checkWritable(o.capture, "--capture");
        checkWritable(o.record, "--record");
        // The app's data folder, where plain saves go, is the bundle's folder.
        if (chdir(o.bundle.c_str()) != 0)
            throw std::invalid_argument("--bundle: cannot enter " + o.bundle + ": " + std::strerror(errno));
        return run(o);
    } catch (const std::invalid_argument& e) {
        // std::invalid_argument is a std::exception too, so this handler has to stand first;
        // behind the general one it would not be reached and bad options would return 1.
        std::fprintf(stderr, "catapax-host: %s\n%s", e.what(), USAGE);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "catapax-host: %s\n", e.what());
        return 1;
    }
}
