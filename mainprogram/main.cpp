// The main program: the application object runs the start, the message loop and the shutdown.

#include "mainprogram/CApp.h"

int main(int argc, char** argv) {
    CApp application;
    return application.Run(argc, argv);
}
