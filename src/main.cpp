// The launcher. Until the server exists it only fixes the data folder and reports where it is.
#include <cstdio>

#include "core/system.h"

int main()
{
    const std::string& dir = vorlix::system::APP_DIR();
    std::printf("Vorlix: папка данных %s\n", dir.c_str());
    return 0;
}
