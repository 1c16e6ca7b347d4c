// SPDX-License-Identifier: GPL-3.0-or-later
// XEP-0115 entity capabilities: the ver string that names a disco#info answer.
#pragma once

#include <QString>
#include <QStringList>

// identities are "category/type/lang/name"; both lists may come in any order.
QString CapsVerification(const QStringList& identities, const QStringList& features);
