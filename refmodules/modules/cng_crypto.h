// The cryptography of RMCP+ sessions from the operating system's CNG library ("bcrypt.dll",
// loaded at run time through the network OS calls): HMAC-SHA1 and HMAC-SHA256, AES-128 in CBC
// mode and the system's random number generator. Nothing cryptographic is written here.
#ifndef REFMODULES_MODULES_CNG_CRYPTO_H
#define REFMODULES_MODULES_CNG_CRYPTO_H

#include "refmodules/emu/rmcp.h"

namespace tqvemu {

struct CngLibrary;

// Loads the library and opens the algorithm providers; null when any of it is missing.
CngLibrary* CngOpen();
void CngClose(CngLibrary* library);
// The provider for the RMCP+ codec; valid while the library is open.
RmcpCrypto CngCrypto(CngLibrary* library);

} // namespace tqvemu

#endif
