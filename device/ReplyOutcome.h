#pragma once

#include "ByteArray.h"
#include "LinkStatus.h"
#include "RegisterMap.h"
#include "ReplyDecoder.h"

#include <vector>

// How a fetched reply (an adapter's copy already stripped) ends the request
// `sent` under `pending`: bad CRC, refused, the wrong answer, a broken
// sensor, or normal after `ms`. `decoded` is what the reply put into fields.
LinkOutcome ClassifyReply(RequestCode pending, const ByteArray& sent, const ByteArray& reply,
                          const std::vector<FieldUpdate>& decoded, int ms);
