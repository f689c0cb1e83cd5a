// orvanta-init: prepares the data folder ($ORVANTA_HOME) for a first start.
//   orvanta-init --check          exit 0 when the folder is set up, 1 when it is not
//   orvanta-init [--user NAME]    sets it up; the first user's password is the first line of the
//                                 standard input (never an argument, which other users could read)
//   orvanta-init --service-password
//                                 sets the service account's password, the first line of the
//                                 standard input; only its hash is stored
// Exit 2 on failure, 64 for wrong arguments.

#include "mainprogram/setup/DataFolderSetup.h"

#include <QString>

#include <cstring>
#include <iostream>
#include <string>

namespace {

constexpr char kDefaultUser[] = "Manager";

int usage() {
    std::cerr << "usage: orvanta-init --check | orvanta-init [--user NAME] < password"
                 " | orvanta-init --service-password < password\n";
    return 64;
}

std::wstring wide(const std::string& text) {
    return QString::fromStdString(text).toStdWString();
}

int setServicePassword() {
    try {
        DataFolderSetup::prepareRegistry();
        std::string password;
        std::getline(std::cin, password);
        DataFolderSetup::setServiceCredential(wide(password));
        std::cout << "orvanta-init: the service password is set\n";
        return 0;
    } catch (const std::exception& failure) {
        std::cerr << "orvanta-init: " << failure.what() << "\n";
        return 2;
    }
}

} // namespace

int main(int argc, char** argv) {
    std::string user = kDefaultUser;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0 && argc == 2)
            return DataFolderSetup::isSetUp() ? 0 : 1;
        if (std::strcmp(argv[i], "--service-password") == 0 && argc == 2)
            return setServicePassword();
        if (std::strcmp(argv[i], "--user") == 0 && i + 1 < argc)
            user = argv[++i];
        else
            return usage();
    }
    try {
        DataFolderSetup::prepareRegistry();
        if (DataFolderSetup::isSetUp()) {
            std::cout << "orvanta-init: the data folder is set up already\n";
            return 0;
        }
        std::string password;
        std::getline(std::cin, password);
        DataFolderSetup::createDatabase(wide(user), wide(password));
        std::cout << "orvanta-init: created " << DataFolderSetup::databaseFile().string() << " with the user "
                  << user << "\n";
        return 0;
    } catch (const std::exception& failure) {
        std::cerr << "orvanta-init: " << failure.what() << "\n";
        return 2;
    }
}
