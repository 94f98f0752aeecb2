/*
 * Carries out one push registration change on a worker thread: the starter hands the job over and
 * returns, and the worker makes the request and logs a failure.
 */
#include "PushRegistration.h"

#include "cloud/CloudServiceException.h"
#include "cloud/notifications/NotificationService.h"
#include "lang/Functor.h"
#include "lang/Thread.h"
#include "lang/log.h"

void registerForNotificationService(PushRegistration job)
{
    // The service takes both values, so an incomplete job ends here without a log entry.
    if (!job.identity || job.pushToken.empty())
        return;
    try {
        cirrel::NotificationService service(job.identity.ptr(), job.pushToken);
        if (job.enable)
            service.registerDevice();
        else
            service.unregisterDevice();
    } catch (const cirrel::CloudServiceException& e) {
        lang::log::log("", __FILE__, "registerForNotificationService", __LINE__, 2,
                       "Can't registerDevice to Remote Notificaiton Service: %s", e.what());
    } catch (...) {
        lang::log::log("", __FILE__, "registerForNotificationService", __LINE__, 2,
                       "Can't registerDevice to Remote Notificaiton Service. Unknown exception");
    }
}

void startPushRegistration(PushRegistration job)
{
    // Moving the job into the functor leaves the worker independent of the caller's variables once
    // this function returns.
    lang::Thread worker(lang::Functor(&registerForNotificationService, std::move(job)), false);
}
