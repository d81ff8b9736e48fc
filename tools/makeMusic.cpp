// Writes the show's music, <outdir>/biisi.ogg: 87 seconds of synthesised drums, bass, chords
// and a lead in A minor at 133 1/3 beats per minute (a beat is 0.45 s, so the snare on every
// second beat lands on the show's 0.9-second snare sync), encoded as Ogg Vorbis. Also writes
// <outdir>/test.mod, a small four-channel tracker module of 20 orders for the audio tests, and
// <outdir>/known.ogg, 8 seconds of known content for the tests of what scenes hear: a 1 kHz
// tone, silence, then a steady 220 Hz tone under clicks at KNOWN_CLICKS.
// Everything is computed from fixed numbers: the same program writes the same bytes.
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// ---- Song constants ----
static const int RATE = 44100;
// At 44100 frames a second this makes 3,836,700 frames.
static const double LENGTH_SECONDS = 87.0;
static const double BEAT = 0.45;       // 133 1/3 beats per minute
static const double BAR = 4 * BEAT;
static const double EIGHTH = BEAT / 2;
static const double SIXTEENTH = BEAT / 4;
// Harmonic bars begin on a kick, one beat before the first snare: the snares then fall on
// 0, 0.9, 1.8, ... seconds.
static const double BAR_OFFSET = -BEAT;
// Bars of 1.8 s starting at -0.45 s end at 87.75 s after 49 of them, just past the song's end,
// where frameSpan cuts the voices. With 48 the music would stop at 85.95 s.
static const int BARS = 49;
static const double PI = 3.14159265358979323846;

// Voices mix by adding into the buffer, so it starts as silence. Both channels must keep the same
// length, since frames() looks at the left one only.
struct stereoBuffer {
    std::vector<float> left, right;
    explicit stereoBuffer(size_t frames) : left(frames, 0.0f), right(frames, 0.0f) {}
    size_t frames() const { return left.size(); }
};

// Deterministic noise: a 32-bit linear congruential generator.
static uint32_t noiseState = 0x1234567u;
// Gives a value from -1 to 1. Snare and hat draw from the same state, so the order in which
// arrange calls them is part of the result: moving or adding one drum changes the noise of the
// drums after it.
static float noise(void)
{
    // Unsigned arithmetic wraps modulo 2^32, which the generator relies on.
    noiseState = noiseState * 1664525u + 1013904223u;
    return static_cast<float>(static_cast<int32_t>(noiseState)) / 2147483648.0f;
}

// Note 69 is the A of 440 Hz and 12 semitones double the frequency: note 57 gives 220 Hz.
static double midiToHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

static double barStart(int bar) { return bar * BAR + BAR_OFFSET; }

// The span of frames [first, last) that a voice starting at t and lasting length covers.
static bool frameSpan(const stereoBuffer &out, double t, double length, size_t &first, size_t &last)
{
    // A voice may start before 0 or ring past the end; the span is clipped to the buffer. False
    // means there is no frame to write, and the voices then return without drawing noise.
    double end = t + length;
    if (end <= 0 || t >= static_cast<double>(out.frames()) / RATE)
        return false;
    // The cut to a whole frame can land just before t: 0.1125 s is frame 4961.25, so the span
    // starts at 4961, a little early. That is why the voices skip frames whose age is negative.
    first = t < 0 ? 0 : static_cast<size_t>(t * RATE);
    last = std::min(out.frames(), static_cast<size_t>(end * RATE));
    return first < last;
}

// Adds one sample to the mix. The two gains always sum to 2: pan 0.6 gives 0.7 left and 1.3 right.
// The index is not checked, so i must be below out.frames().
static void put(stereoBuffer &out, size_t i, float value, float pan)
{
    // Equal-power-ish pan: pan -1 left, 0 centre, 1 right.
    out.left[i] += value * (1.0f - 0.5f * pan);
    out.right[i] += value * (1.0f + 0.5f * pan);
}

// ---- Voices ----

static void kick(stereoBuffer &out, double t, float velocity)
{
    size_t first, last;
    if (!frameSpan(out, t, 0.4, first, last))
        return;
    double phase = 0;
    for (size_t i = first; i < last; i++) {
        double age = static_cast<double>(i) / RATE - t;
        if (age < 0)
            continue;
        // The pitch falls from 155 Hz at the stroke towards 45 Hz; after 0.1 s it is at about 50
        // Hz.
        double freq = 45.0 + 110.0 * std::exp(-age * 30.0);
        // The phase is summed step by step because the frequency changes; sin(2 * PI * freq * age)
        // would bend the sweep.
        phase += 2 * PI * freq / RATE;
        float amp = velocity * static_cast<float>(std::exp(-age * 9.0));
        put(out, i, amp * static_cast<float>(std::sin(phase)), 0.0f);
    }
}

// Writes the dry drum to out and a quarter of it, centred, to send, which echo later turns into
// repeats.
static void snare(stereoBuffer &out, stereoBuffer &send, double t, float velocity)
{
    size_t first, last;
    if (!frameSpan(out, t, 0.3, first, last))
        return;
    float previous = 0;
    for (size_t i = first; i < last; i++) {
        double age = static_cast<double>(i) / RATE - t;
        if (age < 0)
            continue;
        float n = noise();
        float bright = n - previous; // a first difference: the noise loses its low end
        previous = n;
        // The 185 Hz body dies away faster than the noise, so the stroke ends in a rattle.
        float tone = static_cast<float>(std::sin(2 * PI * 185.0 * age) * std::exp(-age * 30.0));
        float value = velocity * (0.55f * bright * static_cast<float>(std::exp(-age * 16.0)) + 0.5f * tone);
        put(out, i, value, 0.05f);
        put(send, i, 0.25f * value, 0.0f);
    }
}

// decay is the time in which the level falls to 1/e. Six of them leave about 0.25 %, so the cut is
// not heard. A closed hat (0.018) lasts 0.108 s, just under a sixteenth; an open one (0.06) lasts
// 0.36 s and rings over the next steps.
static void hat(stereoBuffer &out, double t, float velocity, double decay)
{
    size_t first, last;
    if (!frameSpan(out, t, decay * 6, first, last))
        return;
    float previous = 0;
    for (size_t i = first; i < last; i++) {
        double age = static_cast<double>(i) / RATE - t;
        if (age < 0)
            continue;
        float n = noise();
        float bright = n - previous;
        previous = n;
        put(out, i, velocity * 0.5f * bright * static_cast<float>(std::exp(-age / decay)), 0.35f);
    }
}

// A band-limited-enough sawtooth: the naive ramp through a one-pole low-pass.
static void bass(stereoBuffer &out, double t, double length, int note, float velocity)
{
    // The extra 0.05 s holds the release, which has fallen to about 2 % when the span ends.
    size_t first, last;
    if (!frameSpan(out, t, length + 0.05, first, last))
        return;
    double freq = midiToHz(note);
    double phase = 0;
    float low = 0;
    for (size_t i = first; i < last; i++) {
        double age = static_cast<double>(i) / RATE - t;
        if (age < 0)
            continue;
        phase += freq / RATE;
        // Keeps the phase in 0 to 1, so that the ramp below runs from -1 to 1 once per cycle and
        // the sine stays in step with it.
        phase -= std::floor(phase);
        float saw = static_cast<float>(2 * phase - 1);
        float sub = static_cast<float>(std::sin(2 * PI * phase));
        // The filter opens at the note's start and closes as it sounds.
        float cutoff = static_cast<float>(0.03 + 0.12 * std::exp(-age * 12.0));
        // cutoff is the share of the remaining gap closed per frame, not a frequency: 0.15 at the
        // start of the note, sinking to 0.03.
        low += cutoff * (0.6f * saw - low);
        // Rises over 2.5 ms to avoid a click, holds until length, then decays.
        float env = static_cast<float>(std::min(1.0, age * 400.0) * (age < length ? 1.0 : std::exp(-(age - length) * 80.0)));
        put(out, i, velocity * env * (low + 0.5f * sub), -0.05f);
    }
}

static void pad(stereoBuffer &out, double t, double length, const int *notes, int count, float velocity)
{
    size_t first, last;
    if (!frameSpan(out, t, length + 0.4, first, last))
        return;
    for (int v = 0; v < count; v++) {
        for (int side = 0; side < 2; side++) {
            // Each note sounds twice, 0.3 % flat on the left and 0.3 % sharp on the right, which
            // widens the chord. A note of 220 Hz becomes 219.34 and 220.66 Hz.
            double freq = midiToHz(notes[v]) * (side ? 1.003 : 0.997);
            // Different starting phases keep the ramps from all jumping together. A start of 1.0
            // is harmless, since the phase is wrapped before it is used.
            double phase = 0.25 * v + 0.5 * side;
            float low = 0;
            float pan = side ? 0.6f : -0.6f;
            for (size_t i = first; i < last; i++) {
                // Age counts from t even when t lies before the buffer: the pad of bar 0 starts at
                // -0.45 s, so at frame 0 it is already past its attack.
                double age = static_cast<double>(i) / RATE - t;
                if (age < 0)
                    continue;
                phase += freq / RATE;
                phase -= std::floor(phase);
                float saw = static_cast<float>(2 * phase - 1);
                low += 0.06f * (saw - low);
                double attack = std::min(1.0, age / 0.15);
                // The tail of 0.4 s runs under the next bar's attack, so the chords blend into
                // each other.
                double release = age < length ? 1.0 : std::exp(-(age - length) * 10.0);
                put(out, i, velocity * 0.12f * static_cast<float>(attack * release) * low, pan);
            }
        }
    }
}

static void lead(stereoBuffer &out, stereoBuffer &send, double t, double length, int note, float velocity)
{
    size_t first, last;
    if (!frameSpan(out, t, length + 0.15, first, last))
        return;
    double freq = midiToHz(note);
    double phase = 0;
    float low = 0;
    for (size_t i = first; i < last; i++) {
        double age = static_cast<double>(i) / RATE - t;
        if (age < 0)
            continue;
        // Vibrato of 0.4 % at 5.5 Hz that grows over the first quarter second, so that short notes
        // stay nearly straight.
        double vibrato = 1.0 + 0.004 * std::sin(2 * PI * 5.5 * age) * std::min(1.0, age * 4.0);
        phase += freq * vibrato / RATE;
        phase -= std::floor(phase);
        float pulse = phase < 0.3 ? 1.0f : -1.0f;
        low += 0.25f * (pulse - low);
        // Rises in 5 ms, then settles from full level towards 0.7 until length, where the release
        // takes over.
        double env = std::min(1.0, age * 200.0) * (0.7 + 0.3 * std::exp(-age * 8.0)) *
                     (age < length ? 1.0 : std::exp(-(age - length) * 40.0));
        float value = velocity * 0.16f * static_cast<float>(env) * low;
        put(out, i, value, 0.15f);
        put(send, i, 0.5f * value, 0.0f);
    }
}

// A stereo echo of the send: a dotted eighth on each side, crossing over.
static void echo(stereoBuffer &out, const stereoBuffer &send)
{
    // 3 * 0.1125 s is 14883 whole frames, about a third of a second. The two lines are rings of
    // that size: the slot at holds what was stored one delay ago.
    size_t delay = static_cast<size_t>(3 * SIXTEENTH * RATE);
    std::vector<float> lineL(delay, 0.0f), lineR(delay, 0.0f);
    size_t at = 0;
    for (size_t i = 0; i < out.frames(); i++) {
        // Both old values are read before either slot is overwritten, because each side feeds on
        // the other's. The repeats fade by 0.45 each time: 1, 0.45, 0.2025.
        float l = lineL[at], r = lineR[at];
        out.left[i] += l;
        out.right[i] += r;
        lineL[at] = send.left[i] + 0.45f * r;
        lineR[at] = send.right[i] + 0.45f * l;
        at = (at + 1) % delay;
    }
}

// ---- Arrangement ----

static const int CHORDS[4][3] = {{57, 60, 64}, {53, 57, 60}, {55, 60, 64}, {55, 59, 62}}; // Am F C G
// The bass note under each row of CHORDS; both tables are indexed by bar % 4 and must keep the
// same order.
static const int ROOTS[4] = {45, 41, 48, 43};
// Lead phrases of four bars in eighths; 0 is a rest.
static const int PHRASE_A[32] = {76, 0, 74, 76, 0,  72, 69, 0,  72, 0, 0, 74, 72, 69, 0,  67,
                                 67, 0, 69, 72, 0,  76, 74, 72, 74, 0, 0, 71, 0,  67, 69, 0};
// Laid out as PHRASE_A, eight steps to a bar; arrange plays it from bar 36 on.
static const int PHRASE_B[32] = {81, 0, 79, 76, 0,  79, 81, 0,  84, 0, 81, 0, 79, 76, 0,  72,
                                 79, 0, 76, 79, 0,  84, 83, 81, 79, 0, 0,  74, 0, 71, 74, 0};

// Builds the song from bar numbers: chords, hats and snares from the start, kick from bar 2, bass
// from bar 4, the lead in bars 20 to 31, a thinner breakdown in 32 to 35, then the second lead to
// the end. Everything is added to out; snare and lead also feed send.
static void arrange(stereoBuffer &out, stereoBuffer &send)
{
    for (int bar = 0; bar < BARS; bar++) {
        double start = barStart(bar);
        int chord = bar % 4;
        bool intro = bar < 4;
        bool breakdown = bar >= 32 && bar < 36;
        bool withBass = bar >= 4;
        bool withLead = (bar >= 20 && bar < 32) || bar >= 36;
        bool withKick = bar >= 2 && !breakdown;

        pad(out, start, BAR - 0.05, CHORDS[chord], 3, intro || breakdown ? 1.2f : 0.9f);

        for (int beat = 0; beat < 4; beat++) {
            double t = start + beat * BEAT;
            if (beat % 2 == 1)
                snare(out, send, t, breakdown ? 0.45f : 0.8f);
            else if (withKick)
                kick(out, t, 0.95f);
        }
        // A softer kick on the last eighth of every second bar leads into the next one.
        if (withKick && bar % 2 == 1)
            kick(out, start + 7 * EIGHTH, 0.7f);

        for (int step = 0; step < 16; step++) {
            // The breakdown keeps only steps 2, 6, 10 and 14, which are the open hats between the
            // beats.
            if (breakdown && step % 4 != 2)
                continue;
            bool open = step % 4 == 2;
            float velocity = step % 2 == 0 ? 0.5f : 0.28f;
            hat(out, start + step * SIXTEENTH, velocity, open ? 0.06 : 0.018);
        }

        if (withBass) {
            // Semitones above the root: 12 is the octave, 7 the fifth. Over A (45) the bar runs 45
            // 45 57 45 45 57 45 52.
            static const int BASS_STEPS[8] = {0, 0, 12, 0, 0, 12, 0, 7};
            for (int step = 0; step < 8; step++)
                bass(out, start + step * EIGHTH, EIGHTH * 0.8, ROOTS[chord] + BASS_STEPS[step],
                     breakdown ? 0.35f : 0.5f);
        }

        if (withLead) {
            // Both lead sections begin on a multiple of four bars (20 and 36), so each phrase
            // starts at its first note. Bar 48, the last, plays only the opening of PHRASE_B.
            const int *phrase = bar >= 36 ? PHRASE_B : PHRASE_A;
            for (int step = 0; step < 8; step++) {
                int note = phrase[(bar % 4) * 8 + step];
                if (note)
                    lead(out, send, start + step * EIGHTH, EIGHTH * 1.4, note, 1.0f);
            }
        }
    }
}

// Scales to a fixed peak and fades the last two seconds out.
static void master(stereoBuffer &out)
{
    // The small floor keeps the division below finite for a silent buffer.
    float peak = 1e-6f;
    for (size_t i = 0; i < out.frames(); i++)
        peak = std::max(peak, std::max(std::fabs(out.left[i]), std::fabs(out.right[i])));
    // One gain for both channels keeps the stereo balance; the loudest sample lands at 0.89, about
    // 1 dB below full scale.
    float gain = 0.89f / peak;
    size_t fadeFrames = 2 * RATE;
    for (size_t i = 0; i < out.frames(); i++) {
        // Counts down to 1 at the last frame, so the fade ends at 1/88200 rather than exactly 0.
        size_t remaining = out.frames() - i;
        float fade = remaining < fadeFrames ? static_cast<float>(remaining) / fadeFrames : 1.0f;
        out.left[i] *= gain * fade;
        out.right[i] *= gain * fade;
    }
}

// ---- Ogg Vorbis encoding ----

static bool writePages(FILE *file, ogg_stream_state &stream, bool flush)
{
    ogg_page page;
    // Pageout yields a page once enough packets have gathered, while flush also forces out a
    // part-filled one. The page points into the stream's own memory, so it is written before the
    // next call.
    while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
        if (std::fwrite(page.header, 1, page.header_len, file) != static_cast<size_t>(page.header_len) ||
            std::fwrite(page.body, 1, page.body_len, file) != static_cast<size_t>(page.body_len))
            return false;
    }
    return true;
}

static bool encodeVorbis(const stereoBuffer &music, const std::string &path)
{
    // Closes the file on every return path; the deleter does not run when the open failed.
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file)
        return false;
    vorbis_info info;
    vorbis_info_init(&info);
    // On failure only info has been set up, so it alone is cleared.
    if (vorbis_encode_init_vbr(&info, 2, RATE, 0.4f) != 0) {
        vorbis_info_clear(&info);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "TITLE", "biisi");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x56414e44); // a fixed serial number keeps the output reproducible

    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    // Flushing here ends the page after the three headers, because Vorbis audio must begin on a
    // fresh page.
    bool ok = writePages(file.get(), stream, true);

    const size_t CHUNK = 1024;
    size_t at = 0;
    bool ended = false;
    while (ok && !ended) {
        size_t count = std::min(CHUNK, music.frames() - at);
        if (count == 0) {
            // A count of 0 tells the encoder that the input is over. The loop below must still run
            // once more to drain the blocks it held back, so ended is tested only after that.
            vorbis_analysis_wrote(&dsp, 0);
            ended = true;
        } else {
            // The encoder owns this buffer, one array per channel, and takes over just the frames
            // reported to vorbis_analysis_wrote.
            float **buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            std::copy(music.left.begin() + at, music.left.begin() + at + count, buffer[0]);
            std::copy(music.right.begin() + at, music.right.begin() + at + count, buffer[1]);
            vorbis_analysis_wrote(&dsp, static_cast<int>(count));
            at += count;
        }
        // One chunk may complete no block or several, so blocks are taken until none is ready.
        while (ok && vorbis_analysis_blockout(&dsp, &block) == 1) {
            // No packet is asked for here: the block goes through the bitrate manager, which hands
            // out the packets below.
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (ok && vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                ok = writePages(file.get(), stream, false);
            }
        }
    }
    ok = ok && writePages(file.get(), stream, true);

    // Cleared in reverse order of setup, since the block refers to dsp and dsp to info. A failed
    // write also comes through here.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return ok;
}

// ---- The test module ----
// Four channels ("M.K."), 31 sample slots, 20 orders alternating two patterns of 64 rows, speed
// 3 at 125 beats per minute: a row lasts 60 ms, an order 3.84 s, the song 76.8 s.

static const int MOD_ORDERS = 20;
static const int MOD_PATTERNS = 2;

// The module format stores its 16-bit numbers high byte first.
static void putBig16(std::vector<unsigned char> &out, size_t at, int value)
{
    out[at] = static_cast<unsigned char>((value >> 8) & 0xff);
    out[at + 1] = static_cast<unsigned char>(value & 0xff);
}

// Packs a note into four bytes, with the sample number split over the first and third. Sample 1,
// period 428 (0x1AC), effect 0xF and parameter 3 give 01 AC 1F 03.
static void putCell(std::vector<unsigned char> &out, size_t at, int sample, int period, int effect, int param)
{
    out[at] = static_cast<unsigned char>((sample & 0xf0) | ((period >> 8) & 0x0f));
    out[at + 1] = static_cast<unsigned char>(period & 0xff);
    out[at + 2] = static_cast<unsigned char>(((sample & 0x0f) << 4) | (effect & 0x0f));
    out[at + 3] = static_cast<unsigned char>(param & 0xff);
}

static std::vector<unsigned char> makeModule(void)
{
    // Module sample lengths count 16-bit words, so this is 64 bytes.
    static const int SAMPLE_WORDS = 32;
    static const int PERIODS[8] = {428, 381, 339, 320, 285, 254, 226, 214}; // C-2 up to C-3
    // Title, 31 sample records, song length and the byte after it, order table and tag: 1084
    // bytes. With two patterns of 1024 and the sample, the file has 3196.
    const size_t headerSize = 20 + 31 * 30 + 2 + 128 + 4;
    const size_t patternSize = 64 * 4 * 4;
    std::vector<unsigned char> out(headerSize + MOD_PATTERNS * patternSize + SAMPLE_WORDS * 2, 0);
    const char title[] = "vandrel test";
    std::copy(title, title + sizeof title - 1, out.begin());
    for (int s = 0; s < 31; s++) {
        size_t at = 20 + static_cast<size_t>(s) * 30;
        if (s == 0) {
            const char name[] = "square";
            std::copy(name, name + sizeof name - 1, out.begin() + static_cast<long>(at));
            putBig16(out, at + 22, SAMPLE_WORDS);
            out[at + 25] = 64; // volume
            putBig16(out, at + 26, 0);
            putBig16(out, at + 28, SAMPLE_WORDS); // loop the whole sample
        } else {
            // A loop length of one word marks an unused slot as not looping.
            putBig16(out, at + 28, 1);
        }
    }
    size_t at = 20 + 31 * 30;
    out[at] = MOD_ORDERS;
    out[at + 1] = 127;
    for (int o = 0; o < MOD_ORDERS; o++)
        out[at + 2 + static_cast<size_t>(o)] = static_cast<unsigned char>(o % MOD_PATTERNS);
    const char tag[] = "M.K.";
    // Copies four characters without the terminator, to offset 1080, where players look for the
    // tag.
    std::copy(tag, tag + 4, out.begin() + static_cast<long>(at + 2 + 128));
    for (int p = 0; p < MOD_PATTERNS; p++) {
        for (int row = 0; row < 64; row++) {
            size_t cell = headerSize + static_cast<size_t>(p) * patternSize + static_cast<size_t>(row) * 16;
            // A note every fourth row, 0.24 s apart. Pattern 0 climbs the scale from 428; pattern
            // 1 starts three notes up at 320 and wraps round. Row 0 also carries effect F with 3,
            // which sets the speed.
            if (row % 4 == 0)
                putCell(out, cell, 1, PERIODS[(row / 4 + p * 3) % 8], row == 0 ? 0xf : 0, row == 0 ? 3 : 0);
            // The second channel plays every 16 rows. Doubling the period halves the pitch: 856 in
            // pattern 0, 678 in pattern 1.
            if (row % 16 == 0)
                putCell(out, cell + 4, 1, PERIODS[p * 2] * 2, 0, 0);
        }
    }
    size_t sample = headerSize + MOD_PATTERNS * patternSize;
    // One cycle of a square wave in signed bytes, high half first; -40 is stored as 216.
    for (int i = 0; i < SAMPLE_WORDS * 2; i++)
        out[sample + static_cast<size_t>(i)] = static_cast<unsigned char>(i < SAMPLE_WORDS ? 40 : -40);
    return out;
}

// ---- Known content ----

static const double KNOWN_SECONDS = 8.0;
// Seconds, all within the 220 Hz part and unevenly spaced. A click writes 200 frames unclipped, so
// it must start at least that long before KNOWN_SECONDS.
static const double KNOWN_CLICKS[] = {4.0, 4.5, 5.2, 6.0, 6.7, 7.3};

static void knownTone(stereoBuffer &out, double from, double to, double hz, float amplitude)
{
    size_t first, last;
    if (!frameSpan(out, from, to - from, first, last))
        return;
    // The phase counts from the start of the buffer. With 1000 Hz ending at 2 s and 220 Hz
    // starting at 3 s, both edges fall on whole cycles, so the tones add no clicks of their own.
    for (size_t i = first; i < last; i++)
        put(out, i, amplitude * static_cast<float>(std::sin(2 * PI * hz * static_cast<double>(i) / RATE)), 0.0f);
}

// 0-2 s a half-scale 1 kHz tone, 2-3 s silence, from 3 s a steady 220 Hz tone at 0.3 under
// short clicks (decaying noise bursts of a few milliseconds).
static stereoBuffer makeKnown(void)
{
    stereoBuffer out(static_cast<size_t>(KNOWN_SECONDS * RATE));
    knownTone(out, 0, 2, 1000, 0.5f);
    knownTone(out, 3, KNOWN_SECONDS, 220, 0.3f);
    // A separate state, so the clicks do not depend on how much noise the song has drawn.
    uint32_t state = 99;
    for (double at : KNOWN_CLICKS) {
        size_t first = static_cast<size_t>(at * RATE);
        for (size_t i = 0; i < 200; i++) {
            state = state * 1664525u + 1013904223u;
            float value = static_cast<float>(static_cast<int32_t>(state)) / 2147483648.0f;
            // Decays to 1/e in 40 frames, under 1 ms. Together with the tone the peak stays within
            // 0.6 + 0.3 = 0.9, which matters because this buffer does not go through master.
            put(out, first + i, 0.6f * value * std::exp(-static_cast<float>(i) / 40.0f), 0.0f);
        }
    }
    return out;
}

// False if the file cannot be opened or the write comes up short.
static bool writeFile(const std::string &path, const std::vector<unsigned char> &data)
{
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    return file && std::fwrite(data.data(), 1, data.size(), file.get()) == data.size();
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <outdir>\n", argv[0]);
        return 1;
    }
    std::string dir = argv[1];
    stereoBuffer music(static_cast<size_t>(LENGTH_SECONDS * RATE));
    // Must be as long as music, because echo reads it at every frame of its output.
    stereoBuffer send(music.frames());
    arrange(music, send);
    echo(music, send);
    // Comes last, since the echoes raise the peak that the gain is computed from.
    master(music);
    // The directory must already exist. The files are written one after another, so a failure
    // leaves the earlier ones in place.
    if (!encodeVorbis(music, dir + "/biisi.ogg")) {
        std::fprintf(stderr, "makeMusic: cannot write %s/biisi.ogg\n", dir.c_str());
        return 1;
    }
    if (!writeFile(dir + "/test.mod", makeModule())) {
        std::fprintf(stderr, "makeMusic: cannot write %s/test.mod\n", dir.c_str());
        return 1;
    }
    if (!encodeVorbis(makeKnown(), dir + "/known.ogg")) {
        std::fprintf(stderr, "makeMusic: cannot write %s/known.ogg\n", dir.c_str());
        return 1;
    }
    return 0;
}
