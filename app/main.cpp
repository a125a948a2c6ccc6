#include "app/startup.h"

int main(int argc, char **argv)
{
    return runVlStation(argc, argv);
}
