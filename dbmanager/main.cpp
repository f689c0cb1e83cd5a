// The database manager: archives old rows of samples.mdb, imports archives, repairs and compacts.

#include "dbmanager/CDbmanagerApp.h"

int main(int argc, char** argv) {
    DBMANAGER::CDbmanagerApp application;
    return application.Run(argc, argv);
}
