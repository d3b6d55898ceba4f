// The message variants as Qt meta-types, so queued signals can carry them between threads.
#pragma once

#include <QMetaType>

#include "engine/thread/engine_messages.h"

Q_DECLARE_METATYPE(kelvora::EngineCommand)
Q_DECLARE_METATYPE(kelvora::EngineReply)
