#pragma once

// Hands an error to the instrument manager, which shows it on the error monitor. Any thread.

class CViscoException;

namespace APPCORE {

void reportCoreError(CViscoException& error);

} // namespace APPCORE
