// SPDX-License-Identifier: GPL-3.0-or-later
// The stored XMPP password's obscuring where no keyring takes it: base64 twice, a fixed
// substitution, base64 once more. It keeps the password from a glance, not from anyone trying.
#pragma once

#include <QString>

QString ScramblePassword(const QString& password);
QString UnscramblePassword(const QString& stored);
