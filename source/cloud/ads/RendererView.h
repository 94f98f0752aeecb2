#pragma once

#include "cloud/ads/Renderable.h"
#include "cloud/ads/Renderer.h"
#include "cloud/ads/View.h"
#include "lang/Ptr.h"
#include "lang/Thread.h"
#include "lang/event.h"

#include <atomic>
#include <cstddef>
#include <string>

namespace cirrel::ads {

// Image banners the game draws itself: the image is downloaded on a thread of
// its own and handed to the game's renderer on the frame.
class RendererView : public View
{
public:
    // Posted when some download of a view has ended (either way).
    static inline const lang::event::Event<void()> DOWNLOAD_FINISHED;
    // Images above this are cut off.
    static constexpr size_t MAX_IMAGE_BYTES = 4 * 1024 * 1024;

    RendererView(ViewListener* listener, Renderer* renderer, const std::string& name);
    // Waits for a download still running.
    ~RendererView() override;

    static bool canHandle(const Properties& properties);

    // Ignored while a download is pending.
    bool load(const Properties& properties) override;
    bool show() override;
    bool hide() override;
    bool isVisible() const override { return m_visible; }
    void reset() override { m_ready = false; }

    // The download thread's body.
    void download(std::string url);

private:
    void onDownloadFinished();
    bool onProgress(double total, double now, double, double);

    bool m_ready;
    bool m_visible;
    Renderer* m_renderer; // not owned
    Renderable m_renderable;
    std::string m_name;
    std::string m_adId;
    lang::Ptr<lang::Thread> m_thread;
    lang::Ptr<lang::event::Link> m_link;
    // Set by the download thread, last, before it posts.
    std::atomic<bool> m_downloadDone;
    bool m_tooLarge;
};

} // namespace cirrel::ads
