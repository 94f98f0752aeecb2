#pragma once

#include "cloud/Identity.h"
#include "lang/Ptr.h"

#include <string>

// One change of the device's push registration, with its own copies: the worker that
// carries it out never touches the host, which may be gone before it ends.
struct PushRegistration
{
    bool enable = false;
    std::string pushToken;
    lang::Ptr<cirrel::Identity> identity;
};

// Registers or unregisters the device with the cloud push service (one blocking
// request). Nothing without an identity or a token; failures are logged, never thrown.
void registerForNotificationService(PushRegistration job);

// Runs registerForNotificationService on a detached thread.
void startPushRegistration(PushRegistration job);
