// Relayed voice packets (182): FLAC and raw data of each chat type and distance, a speaker in sight
// and not, and the refused kinds (bad sizes, types, encodings, names).
#include "FuzzSeeds.h"
#include "NetFeaturePackets.h"
#include "NetRecordSeeds.h"
#include "writers/FlacWriters.h"

namespace packet = nerim::test::net::packet;
namespace flac = nerim::test::flac;
using nerim::fuzz::RecordSeed;

// Packs relayed voice packets into record seeds, sharing one FLAC tone of 3200 samples between the
// accepted and the refused packets. The first seed varies chat type, encoding, speaker and
// distance, the second holds the refused packets, and the third sends a single good packet under
// other settings.
NERIM_FUZZ_SEEDS(voice_packet_fuzz) {
  const flac::Bytes stream = flac::Stream(flac::Tone(3200, 440.0, -20.0));
  // Eight entries are more than the six records of the longest seed, so the same vector is passed
  // to all three.
  const std::vector<bool> prefixed(8, true);
  seeds.Add("speech of every kind", RecordSeed(1,
                                               {{0, packet::Voice(1, 1, "Elif", 1, stream, -1, -1, 1000)},
                                                {0, packet::Voice(2, 1, "Elif", 1, stream, -1, -1, 6000)},
                                                {0, packet::Voice(3, 0, "Ann", 2, {1, 0, 2, 0, 3, 0})},
                                                {0, packet::Voice(1, 1, "Bob", 9, stream, -1, -1, 0)}},
                                               prefixed));
  // The packets differ from the accepted form one at a time: chat type 4, encoding 2, three bytes
  // of raw data, a name of 25 characters, a size of 10, and a 44100 Hz stream.
  seeds.Add("refused ones",
            RecordSeed(0,
                       {{0, packet::Voice(4, 1, "Elif", 1, stream)},
                        {0, packet::Voice(1, 2, "Elif", 1, stream)},
                        {0, packet::Voice(1, 0, "Elif", 1, {1, 2, 3})},
                        {0, packet::Voice(1, 1, std::string(25, 'n'), 1, stream)},
                        {0, packet::Voice(1, 1, "Elif", 1, stream, 10)},
                        {0, packet::Voice(1, 1, "Elif", 1, flac::StreamAt44100(flac::Silence(320)))}},
                       prefixed));
  seeds.Add("in the background, disabled",
            RecordSeed(6, {{0, packet::Voice(1, 1, "Elif", 1, stream)}}, prefixed));
}
