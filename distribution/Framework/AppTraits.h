#pragma once

// What every module that binds the application shares, included before its tables.

#include "bind/Wrap.h"
#include "framework/App.h"

namespace distribution {

// An application counts no references and the engine deletes it at will: a handle to
// one is good while it is the process's application, looked up again at each use.
inline bool isTheApplication(const void* app)
{
    return app == static_cast<const void*>(framework::App::get());
}

} // namespace distribution

template <>
struct bind::Lookup<framework::App>
{
    static constexpr bool given = true;
    static constexpr bool (*lives)(const void*) = &distribution::isTheApplication;
};

template <>
struct bind::Enumerators<framework::App::KeyType>
{
    static constexpr int first = framework::App::KEY_NONE;
    static constexpr int last = framework::App::KEY_COUNT;
};
