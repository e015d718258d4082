#pragma once
// Login passwords (RightUser.UserPassWord) are stored as a salted
// PBKDF2-SHA256 hash: "$pbkdf2$<iterations>$<salt>$<hash>" (base64). A value
// in the older scrambled form still verifies, and the caller is told to
// replace it with a hash.

#include <QString>

namespace vm {

// The iteration count written into new hashes, and the most a stored hash
// may ask for: the login waits for the check, so a damaged or planted count
// must not keep it busy.
inline constexpr int kLoginHashIterations = 120000;
inline constexpr int kMaxLoginHashIterations = 4 * kLoginHashIterations;

QString HashLoginPassword(const QString& password);

// True when `password` matches `stored`. *needsRehash is set when the stored
// value is of the scrambled form and should be replaced. A damaged hash
// matches nothing, and no work is spent on it.
bool VerifyLoginPassword(const QString& password, const QString& stored, bool* needsRehash = nullptr);

bool IsHashedLoginPassword(const QString& stored);

// Throws PasswordFormatError when `stored` is hashed but not in the form
// HashLoginPassword writes: decimal iteration count from 1 to
// kMaxLoginHashIterations, 16-byte salt and 32-byte hash in base64.
void CheckLoginHashForm(const QString& stored);

}  // namespace vm
