/*
 * Plays a MIDI device on a JACK server, passing messages from the test's thread to JACK's process
 * callback through a ring buffer. A batch enters the ring as its size, a message count and
 * length-prefixed messages; the callback takes at most one batch per cycle and writes its events
 * into the port buffer. Counters of queued and written batches let the sender wait for that. The
 * ring buffer allows one writer and one reader, so only one thread at a time may queue. Lookups
 * and waits poll from the calling thread and need an open client.
 */
#include "JackPeer.h"

#include <jack/midiport.h>

#include <QElapsedTimer>
#include <QThread>
#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <functional>

#include <unistd.h>

namespace {

constexpr size_t kQueueBytes = 1 << 20;
// Also the size of the callback's stack array, so queueForOneCycle() has to refuse anything
// larger.
constexpr quint32 kMaxBatchBytes = 8192;

// The condition is tested before the clock, so even a timeout of 0 checks it once. The thread
// sleeps between checks and runs no Qt events meanwhile.
bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(2);
    }
    return true;
}

} // namespace

JackPeer::JackPeer()
{
    const QByteArray server = qgetenv("VELMARA_TEST_JACK_SERVER");
    if (server.isEmpty())
        return;
    const QByteArray name = "velmara-test-peer-" + QByteArray::number(getpid());
    jack_status_t status;
    // JackNoStartServer makes a missing server an error instead of starting one; JackServerName
    // makes JACK read the trailing server argument.
    client_ = jack_client_open(name.constData(), jack_options_t(JackNoStartServer | JackServerName), &status,
        server.constData());
    if (!client_)
        return;
    port_ = jack_port_register(client_, outputPortShortName().toUtf8().constData(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    queue_ = jack_ringbuffer_create(kQueueBytes);
    // JACK wants callbacks set before activation, and the ring must exist by then because
    // process() reads it from the first cycle.
    jack_set_process_callback(client_, &JackPeer::process, this);
    jack_set_port_registration_callback(client_, &JackPeer::portRegistration, this);
    jack_set_xrun_callback(client_, &JackPeer::xrun, this);
    if (!port_ || jack_activate(client_) != 0) {
        jack_client_close(client_);
        // A null client makes isOpen() false and keeps the destructor from closing it again; the
        // destructor still frees the ring.
        client_ = nullptr;
    }
}

JackPeer::~JackPeer()
{
    if (client_) {
        // The callback has to stop before the ring it reads is freed.
        jack_deactivate(client_);
        jack_client_close(client_);
    }
    if (queue_)
        jack_ringbuffer_free(queue_);
}

QString JackPeer::outputPortShortName()
{
    return QStringLiteral("velmara-test-device-%1").arg(getpid());
}

QString JackPeer::outputPortName() const
{
    return port_ ? QString::fromUtf8(jack_port_name(port_)) : QString();
}

QString JackPeer::portNamed(const QString& shortName) const
{
    QString found;
    const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, 0);
    for (int i = 0; ports && ports[i]; ++i) {
        const QString portName = QString::fromUtf8(ports[i]);
        // The colon ends the client part of a JACK name: "x:dev" matches "dev", but "x:mydev" does
        // not.
        if (portName.endsWith(QLatin1Char(':') + shortName)) {
            found = portName;
            break;
        }
    }
    jack_free(ports);
    return found;
}

QString JackPeer::waitForPortNamed(const QString& shortName, int timeoutMs) const
{
    QString found;
    // The condition stores each lookup in `found`, which is therefore still empty after a timeout.
    waitFor([&] { return !(found = portNamed(shortName)).isEmpty(); }, timeoutMs);
    return found;
}

bool JackPeer::waitUntilNoPortNamed(const QString& shortName, int timeoutMs) const
{
    return waitFor([&] { return portNamed(shortName).isEmpty(); }, timeoutMs);
}

bool JackPeer::connectTo(const QString& destinationPortName) const
{
    const int result = jack_connect(client_, jack_port_name(port_), destinationPortName.toUtf8().constData());
    // EEXIST means the two ports are already connected, which is the wanted state.
    return result == 0 || result == EEXIST;
}

bool JackPeer::waitUntilConnected(int timeoutMs) const
{
    return waitFor([&] { return jack_port_connected(port_) > 0; }, timeoutMs);
}

bool JackPeer::queueForOneCycle(const QList<QByteArray>& messages)
{
    QByteArray batch;
    const quint32 count = quint32(messages.size());
    batch.append(reinterpret_cast<const char*>(&count), sizeof count);
    for (const QByteArray& message : messages) {
        // The 16-bit cast cannot shorten a message that gets sent, because a batch above 8192
        // bytes is refused below.
        const quint16 length = quint16(message.size());
        batch.append(reinterpret_cast<const char*>(&length), sizeof length);
        batch.append(message);
    }
    const quint32 size = quint32(batch.size());
    // Checked for the whole record first, as a ring buffer write stores only what fits. One
    // two-byte message needs 4 + 2 + 2 = 8 bytes plus the 4-byte size, 12 in all.
    if (size > kMaxBatchBytes || jack_ringbuffer_write_space(queue_) < sizeof size + size)
        return false;
    jack_ringbuffer_write(queue_, reinterpret_cast<const char*>(&size), sizeof size);
    jack_ringbuffer_write(queue_, batch.constData(), size);
    ++queuedBatches_;
    return true;
}

bool JackPeer::sendInOneCycle(const QList<QByteArray>& messages, int timeoutMs)
{
    return queueForOneCycle(messages) && waitUntilSent(timeoutMs);
}

bool JackPeer::waitUntilSent(int timeoutMs) const
{
    // At least, not equal: the callback can finish a batch before the queueing thread has counted
    // it.
    return waitFor([&] { return writtenBatches_.load() >= queuedBatches_.load(); }, timeoutMs);
}

int JackPeer::process(jack_nframes_t frames, void* self)
{
    static_cast<JackPeer*>(self)->writeOneBatch(frames);
    return 0;
}

void JackPeer::writeOneBatch(jack_nframes_t frames)
{
    void* buffer = jack_port_get_buffer(port_, frames);
    // JACK requires the MIDI buffer to be cleared in each cycle, even one with nothing to send, so
    // this precedes the early return.
    jack_midi_clear_buffer(buffer);
    quint32 size = 0;
    if (jack_ringbuffer_read_space(queue_) < sizeof size)
        return;
    jack_ringbuffer_read(queue_, reinterpret_cast<char*>(&size), sizeof size);
    char batch[kMaxBatchBytes];
    jack_ringbuffer_read(queue_, batch, size);
    quint32 count = 0;
    memcpy(&count, batch, sizeof count);
    int offset = sizeof count;
    for (quint32 i = 0; i < count; ++i) {
        quint16 length = 0;
        // memcpy because lengths may lie at odd offsets. Messages of 2 and 3 bytes move the offset
        // from 4 to 8 and then to 13.
        memcpy(&length, batch + offset, sizeof length);
        jack_midi_event_write(buffer, 0, reinterpret_cast<const jack_midi_data_t*>(batch + offset + sizeof length),
            size_t(length));
        offset += int(sizeof length) + length;
    }
    ++writtenBatches_;
}

void JackPeer::setPortUnregisteredHandler(std::function<void(const QString&)> handler)
{
    // The callback runs the handler under this same lock, so a handler must not set another one:
    // the mutex is not recursive.
    std::lock_guard lock(handlerAccess_);
    portUnregistered_ = std::move(handler);
}

int JackPeer::xrun(void* self)
{
    ++static_cast<JackPeer*>(self)->xruns_;
    return 0;
}

void JackPeer::portRegistration(jack_port_id_t port, int registered, void* self)
{
    auto* peer = static_cast<JackPeer*>(self);
    if (registered)
        return;
    jack_port_t* handle = jack_port_by_id(peer->client_, port);
    // A port that can no longer be looked up is reported with an empty name.
    const QString name = handle ? QString::fromUtf8(jack_port_name(handle)) : QString();
    std::lock_guard lock(peer->handlerAccess_);
    if (peer->portUnregistered_)
        peer->portUnregistered_(name);
}

QByteArray JackPeer::programChange(int channel0, int program)
{
    QByteArray message;
    // Channels count from 0 to 15; 16 would already change the message type, as 0xC0 | 16 is 0xD0.
    message.append(char(0xC0 | channel0)).append(char(program));
    return message;
}

QByteArray JackPeer::noteOn(int channel0, int note, int velocity)
{
    QByteArray message;
    // In MIDI a note-on with velocity 0 acts as a note-off.
    message.append(char(0x90 | channel0)).append(char(note)).append(char(velocity));
    return message;
}
