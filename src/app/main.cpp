#include "app/commandline.h"

int main(int argc, char **argv)
{
    return kadrix::runCommandLine(argc, argv);
}
