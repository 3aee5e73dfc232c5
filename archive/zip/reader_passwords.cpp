/*
 * Words why an encrypted entry was skipped, telling a password that failed from none given.
 */
#include "archive/zip/reader_passwords.h"

namespace morvane::zip {

std::string PasswordSkipText(const Entry& AEntry, bool Given) {
  return Given ? "the password given does not open \"" + AEntry.name() + "\""
               : "\"" + AEntry.name() + "\" is encrypted and no password was given";
}

}  // namespace morvane::zip
