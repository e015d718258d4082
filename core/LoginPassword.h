#pragma once
// Login passwords (RightUser.UserPassWord) are stored as a salted
// PBKDF2-SHA256 hash: "$pbkdf2$<iterations>$<salt>$<hash>" (base64). A value
// in the older scrambled form still verifies, and the caller is told to
// replace it with a hash.

#include <QString>

namespace vm {

QString HashLoginPassword(const QString& password);

// True when `password` matches `stored`. *needsRehash is set when the stored
// value is of the scrambled form and should be replaced.
bool VerifyLoginPassword(const QString& password, const QString& stored, bool* needsRehash = nullptr);

bool IsHashedLoginPassword(const QString& stored);

}  // namespace vm
