/*
 * Forwards each operation of the public class to the VoiceChatImpl it owns, which holds the
 * devices, the codecs and the state. Callers thus depend on neither miniaudio nor FLAC headers.
 */
#include "tavik/VoiceChat.h"

#include "tavik/VoiceChatImpl.h"

namespace tavik {

// The implementation keeps this pointer to call the owner back, but does not use it during
// construction, when the derived class does not exist yet.
VoiceChat::VoiceChat() : m_impl(std::make_unique<VoiceChatImpl>(this)) {}

// The implementation forgets its owner and closes everything as it goes.
VoiceChat::~VoiceChat() = default;

bool VoiceChat::init(uint32_t sampleRate, uint8_t channels) {
  return m_impl->init(sampleRate, channels);
}

void VoiceChat::destroy() {
  m_impl->destroy();
}

void VoiceChat::process() {
  m_impl->process();
}

bool VoiceChat::isReady() const {
  return m_impl->isReady();
}

bool VoiceChat::isRecording() const {
  return m_impl->isRecording();
}

bool VoiceChat::startRecording() {
  return m_impl->startRecording();
}

void VoiceChat::stopRecording() {
  m_impl->stopRecording();
}

uint32_t VoiceChat::getSampleRate() const {
  return m_impl->getSampleRate();
}

void VoiceChat::setPlaybackDelay(uint32_t ms) {
  m_impl->setPlaybackDelay(ms);
}

void VoiceChat::setVolume(const std::string& speaker, float percent) {
  m_impl->setVolume(speaker, percent);
}

void VoiceChat::addSamples(const std::string& speaker, const int16_t* samples, uint32_t count) {
  m_impl->addSamples(speaker, samples, count);
}

// The reference points into the implementation, so it must not outlive this object, and destroy
// empties the vector behind it.
const std::vector<uint8_t>& VoiceChat::encode(const int16_t* samples, uint32_t count) {
  return m_impl->encode(samples, count);
}

const std::vector<int16_t>& VoiceChat::decode(const char* data, uint32_t size) {
  return m_impl->decode(data, size);
}

// Static in the implementation, like normalizeAmplitude: both work without init.
float VoiceChat::calculateSoundPressureLevel(const int16_t* samples, uint64_t count) const {
  return VoiceChatImpl::calculateSoundPressureLevel(samples, count);
}

void VoiceChat::normalizeAmplitude(int16_t* samples, uint32_t count, float level, float target) {
  VoiceChatImpl::normalizeAmplitude(samples, count, level, target);
}

}  // namespace tavik
