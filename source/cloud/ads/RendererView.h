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
#include <utility>
#include <vector>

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

    // A download still pending is of the ad before: what it brings is dropped.
    bool load(const Properties& properties) override;
    bool show() override;
    bool hide() override;
    bool isVisible() const override { return m_visible; }
    void reset() override { m_ready = false; }

private:
    // One image download; its thread writes only here, and the frame reads once done is set.
    struct Download : lang::Object
    {
        explicit Download(std::string url) : url(std::move(url)) {}
        bool onProgress(double total, double now, double, double);

        const std::string url;
        Renderable renderable;
        bool tooLarge = false;
        // Set by the download thread, last, before it posts.
        std::atomic<bool> done{false};
        // Last: released first, it waits for the thread that writes the fields above.
        lang::Ptr<lang::Thread> thread;
    };

    // The download thread's body.
    static void download(Download* download);
    void onDownloadFinished();

    bool m_ready;
    bool m_visible;
    Renderer* m_renderer; // not owned
    std::string m_name;
    std::string m_adId;
    // The download of the ad loaded last, and those it replaced that still run.
    lang::Ptr<Download> m_download;
    std::vector<lang::Ptr<Download>> m_replaced;
    lang::Ptr<lang::event::Link> m_link;
};

} // namespace cirrel::ads
