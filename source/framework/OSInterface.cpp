#include "framework/OSInterface.h"

namespace framework {

void OSInterface::setCommandLineArguments(const std::vector<std::string>& args)
{
    // A copy first: args may be our own list.
    std::vector<std::string> copy(args);
    m_args.swap(copy);
    m_argv.clear();
    for (std::string& arg : m_args)
        m_argv.push_back(arg.data());
}

void OSInterface::setCommandLineArguments(int argc, char** argv)
{
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.emplace_back(argv[i]);
    setCommandLineArguments(args);
}

} // namespace framework
