#include <cstdio>
#include <iostream>
#include <string>

#include "platform/console.h"

namespace vorlix::platform {

std::vector<std::string> arguments(int argc, char** argv)
{
    std::vector<std::string> out;
    for (int i = 1; i < argc; ++i)
        out.emplace_back(argv[i]);
    return out;
}

void write_stdout(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void read_stdin_line()
{
    std::string line;
    std::getline(std::cin, line);
}

} // namespace vorlix::platform
