#include "cloud/ads/RendererView.h"

#include "cloud/CloudServiceException.h"
#include "cloud/ads/ViewListener.h"
#include "cloud/ads/utils.h"
#include "lang/Functor.h"
#include "lang/log.h"
#include "lang/string.h"
#include "net/HttpRequest.h"
#include "net/HttpStatusCode.h"

#include <exception>

namespace cirrel::ads {

namespace {

const char* const TAG = "Ads/RendererView";
const std::string CONTENT_TYPE = "Content-Type:";

std::string property(const View::Properties& p, const char* key)
{
    auto it = p.find(key);
    return it == p.end() ? std::string() : it->second;
}

} // namespace

RendererView::RendererView(ViewListener* listener, Renderer* renderer, const std::string& name)
    : View(listener, &RendererView::canHandle), m_ready(false), m_visible(false), m_renderer(renderer), m_name(name)
{
    m_link = lang::event::listen(DOWNLOAD_FINISHED, [this] { onDownloadFinished(); });
}

RendererView::~RendererView()
{
    m_link = nullptr;
    m_download = nullptr;
    m_replaced.clear();
}

bool RendererView::canHandle(const Properties& p)
{
    return property(p, "type") == "ad" && property(p, "adType") == "banner" && property(p, "contentType") == "image";
}

bool RendererView::load(const Properties& p)
{
    // The image and the impression are this ad's from now on.
    m_ready = false;
    m_adId = property(p, "adId");
    // The frame never waits for a download: one replaced is let go once it has ended.
    if (m_download)
        m_replaced.push_back(std::move(m_download));
    const lang::Ptr<Download> next(new Download(property(p, "content")));
    next->thread = new lang::Thread(lang::Functor(&RendererView::download, next.ptr()), true);
    m_download = next;
    return true;
}

bool RendererView::Download::onProgress(double total, double now, double, double)
{
    if (total > MAX_IMAGE_BYTES || now > MAX_IMAGE_BYTES) {
        tooLarge = true;
        return false;
    }
    return true;
}

void RendererView::download(Download* d)
{
    const std::string& url = d->url;
    try {
        // The HTTP layer itself refuses every scheme but http and https.
        lang::Ptr<net::HttpRequest> request(new net::HttpRequest);
        request->setProgressFunction(net::HttpRequest::ProgressFunction(d, &Download::onProgress));
        net::HttpResponse response;
        try {
            response = request->get(url);
        } catch (const std::exception&) {
            if (!d->tooLarge)
                throw;
        }
        if (d->tooLarge || response.body.size() > MAX_IMAGE_BYTES)
            throw CloudServiceException("Ad image larger than " + std::to_string(MAX_IMAGE_BYTES) + " bytes: " + url,
                                        -1);
        if (response.statusCode != 200)
            throw CloudServiceException(net::toString(static_cast<net::HttpStatusCode>(response.statusCode)), response.statusCode);
        std::string contentType;
        for (const std::string& line : response.headers)
            if (utils::startsWith(line, CONTENT_TYPE)) {
                contentType = lang::string::trim(line.substr(CONTENT_TYPE.size()));
                break;
            }
        d->renderable.contentType = contentType;
        d->renderable.data = std::move(response.body);
    } catch (const std::exception& e) {
        lang::log::log(TAG, __FILE__, "download", __LINE__, 1, "Download failed: %s", e.what());
        d->renderable = Renderable();
    }
    d->done = true;
    lang::event::post(DOWNLOAD_FINISHED);
}

void RendererView::onDownloadFinished()
{
    // Some download ended, maybe another view's: only ended threads are let go, so the
    // frame never waits for a running download. What a replaced one brought is dropped.
    std::erase_if(m_replaced, [](const lang::Ptr<Download>& d) { return d->done.load(); });
    if (!m_download || !m_download->done)
        return;
    const lang::Ptr<Download> d = std::move(m_download);
    if (d->renderable.data.empty())
        return;
    m_ready = true;
    m_ready = m_renderer->onRenderableReady(m_name, d->renderable);
    if (m_ready && !m_visible)
        m_listener->stateChanged(this, Manager::READY);
}

bool RendererView::show()
{
    if (!m_ready || m_visible)
        return false;
    m_visible = true;
    m_renderer->onShow(m_name);
    // The game may hide the view from inside onShow: then it was never on screen.
    if (!m_visible)
        return true;
    if (!m_adId.empty())
        m_listener->adDisplayed(this, m_adId);
    m_listener->stateChanged(this, Manager::SHOWN);
    return true;
}

bool RendererView::hide()
{
    if (!m_visible)
        return true;
    m_visible = false;
    m_renderer->onHide(m_name);
    // Shown again from inside onHide: that show has reported.
    if (!m_visible)
        m_listener->stateChanged(this, Manager::HIDDEN);
    return true;
}

} // namespace cirrel::ads
