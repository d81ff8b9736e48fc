// Level, spectrum and beat onsets of music held in memory (see musicAnalysis.h). The
// transforms are FFTW plans made once per load, over buffers made at the same time: a query
// allocates nothing. The spectrum's power is kept for the last queried frame, so asking for
// it in several band counts at the same moment transforms once. Stereo music is held as its
// mid (L + R) / 2 and side (L - R) / 2: the power of the two added is the mean of the
// channels' powers, so music whose channels cancel in a mono mix is heard in full, and music
// without a side costs no more than mono.
#include "system/audio/musicAnalysis.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "system/audio/fmod.h"

// ---- Tunables ----
// Sizes at 44.1 kHz; at other rates the nearest power of two of the same duration.
static const int SPECTRUM_SIZE_AT_MIX_RATE = MUSIC_ANALYSIS_SPECTRUM_FRAMES; // 93 ms: 10.8 Hz between bins, enough for the bass
static const int ONSET_SIZE_AT_MIX_RATE = 1024; // 23 ms: 43 Hz between bins, so a kick's partials part
static const int ONSET_HOPS_PER_FRAME = 4;       // 5.8 ms: an onset is seen within a 60th of a second
static const float ONSET_COMPRESSION = 1000.0f; // log(1 + C |X|): quiet partials count too
static const float ONSET_BANDS_PER_OCTAVE = 6.0f;
static const float ONSET_LOW_HZ = 30.0f;
static const float ONSET_LOW_BAND_TOP_HZ = 200.0f;   // kicks below, snares above
static const float ONSET_HIGH_BAND_BOTTOM_HZ = 5000.0f; // hats above
static const int THRESHOLD_HISTORY = 16;       // 93 ms of a band's flux before the frame
static const float THRESHOLD_FACTOR = 1.5f;
// The fixed part of the threshold, for a group of one band; the mean of n bands' rises
// fluctuates as 1/sqrt(n) in noise, and so does the offset.
static const float THRESHOLD_OFFSET = 0.3f;
static const double ONSET_MIN_GAP_SECONDS = 0.05;
// Telling the drums apart: each onset's new power (over its frame and the next, against the
// quietest of the three frames before it) by band group. A kick puts at least this share of
// it below 200 Hz...
static const double KICK_LOW_SHARE = 0.55;
// ...a hat this share of what lies above 200 Hz above 5 kHz; anything else is a snare or a clap.
static const double HAT_HIGH_SHARE = 0.8;
static const double HIT_RISE_RATIO = 2; // a band's power counts when it at least doubled
// Tempo: the onset flux's autocorrelation over these tempi, then a fit to the onsets.
static const double TEMPO_SLOWEST_BPM = 70.0;
static const double TEMPO_FASTEST_BPM = 190.0;
static const double TEMPO_PREFER_SHORTER = 0.85; // a beat half as long wins when nearly as regular
static const int TEMPO_MULTIPLES = 4;            // beats a period's score looks at
static const double TEMPO_HALF_TIME_BELOW_BPM = 95; // a slower reading is doubled when the flux
static const double TEMPO_HALF_TIME_SHARE = 0.1;    // between its beats is this much like on them
// The beats through the piece: how dearly a beat pays for lying off the period (per squared
// log of the ratio of its interval to the period), and how many beats each side a beat's
// local tempo is fitted over.
static const double BEAT_TIGHTNESS = 100;
static const int BEAT_FIT_REACH = 4;
static const double BEAT_SNAP = 1.0 / 8; // of a beat: an onset this near places the beat
static const double BEAT_LEAD_HOPS = 0.75; // how long before its onset is heard a beat is
// The beats are where kicks and snares hit: the high band group (hats, often on the off-beats)
// counts this much of its flux in the path the beats take.
static const float BEAT_HIGH_SHARE = 0.25f;

namespace {
struct fftwFloats {
    float *data = nullptr;
    ~fftwFloats() { fftwf_free(data); }
    bool make(size_t count)
    {
        data = static_cast<float *>(fftwf_malloc(sizeof(float) * count));
        return data != nullptr;
    }
};
struct fftwComplex {
    fftwf_complex *data = nullptr;
    ~fftwComplex() { fftwf_free(data); }
    bool make(size_t count)
    {
        data = static_cast<fftwf_complex *>(fftwf_malloc(sizeof(fftwf_complex) * count));
        return data != nullptr;
    }
};
struct fftwPlan {
    fftwf_plan plan = nullptr;
    ~fftwPlan()
    {
        if (plan)
            fftwf_destroy_plan(plan);
    }
};
struct onset {
    long long frame; // the frame at which it is heard: the end of its flux window
    float strength;
};
// One band of the onset spectrum: bins [first, last] and the group it belongs to.
struct onsetBand {
    int first, last, group;
};
} // namespace

// ---- Module state ----
static struct {
    bool loaded = false;
    int rate = AUDIO_MIX_RATE;
    int spectrumSize = SPECTRUM_SIZE_AT_MIX_RATE, onsetSize = ONSET_SIZE_AT_MIX_RATE,
        onsetHop = ONSET_SIZE_AT_MIX_RATE / ONSET_HOPS_PER_FRAME, levelFrames = MUSIC_ANALYSIS_LEVEL_FRAMES;
    std::vector<float> samples; // the mid
    std::vector<float> side;    // empty when the channels are the same
    std::vector<onset> onsets;                            // any band
    std::vector<onset> bandOnsets[MUSIC_ANALYSIS_BANDS]; // low, middle, high
    double tempo = 0;                                     // beats per minute, 0: none found
    std::vector<double> beatTimes;   // the beats tracked through the piece, in seconds
    std::vector<double> beatPeriods; // the local period at each, in seconds
    double firstBeat = 0;                                 // seconds of a beat
    std::vector<float> window;     // Hann, spectrumSize
    std::vector<float> power;      // spectrumSize / 2 + 1 bins of the last transform
    long long powerFrame = -1;     // the frame the power belongs to; -1: none yet
    fftwFloats input;
    fftwComplex output;
    fftwPlan plan;
} an;

// ---- Internal helpers ----

static float sampleAt(const std::vector<float> &samples, long long frame)
{
    if (frame < 0 || frame >= static_cast<long long>(samples.size()))
        return 0.0f;
    return samples[static_cast<size_t>(frame)];
}

static float sampleAt(long long frame) { return sampleAt(an.samples, frame); }

// The power of the power of two nearest to a size at 44.1 kHz of the same duration at rate.
static int sizeAt(int sizeAtMixRate, int rate)
{
    double wanted = static_cast<double>(sizeAtMixRate) * rate / AUDIO_MIX_RATE;
    int size = 16;
    while (size * 1.41421356 < wanted)
        size *= 2;
    return size;
}

// The windowed frame of samples ending at end into into; zeros outside the piece.
static void windowed(const std::vector<float> &samples, long long end, int size, const float *w, float *into)
{
    if (end >= size && end <= static_cast<long long>(samples.size())) {
        const float *from = samples.data() + (end - size);
        for (int i = 0; i < size; i++)
            into[i] = from[i] * w[i];
    } else {
        for (int i = 0; i < size; i++)
            into[i] = sampleAt(samples, end - size + i) * w[i];
    }
}

static void hann(float *window, int size)
{
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < size; i++)
        window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * pi * (i + 0.5) / size));
}

// Log-spaced bands of the onset transform, each at least one bin wide, and their groups.
static std::vector<onsetBand> onsetBands(void)
{
    std::vector<onsetBand> bands;
    const float binHz = static_cast<float>(an.rate) / an.onsetSize;
    const int lastBin = std::min(an.onsetSize / 2, static_cast<int>(MUSIC_ANALYSIS_HIGH_HZ / binHz));
    int first = std::max(1, static_cast<int>(std::ceil(ONSET_LOW_HZ / binHz)));
    for (int i = 1; first <= lastBin; i++) {
        float top = ONSET_LOW_HZ * std::pow(2.0f, i / ONSET_BANDS_PER_OCTAVE);
        int last = std::min(lastBin, static_cast<int>(std::ceil(top / binHz)) - 1);
        if (last < first)
            continue;
        float centre = (first + last) * 0.5f * binHz;
        int group = centre < ONSET_LOW_BAND_TOP_HZ ? 0 : centre < ONSET_HIGH_BAND_BOTTOM_HZ ? 1 : 2;
        bands.push_back({first, last, group});
        first = last + 1;
    }
    return bands;
}

static float medianOf(const std::vector<float> &history, std::vector<float> &scratch)
{
    if (history.empty())
        return 0;
    scratch = history;
    std::nth_element(scratch.begin(), scratch.begin() + static_cast<long>(scratch.size() / 2), scratch.end());
    return scratch[scratch.size() / 2];
}

// The power each band group gained over from, counting only bands that at least doubled
// theirs: a loud steady tone, whose power only wavers as a hit adds to it, tells nothing of the
// hit's kind.
static void addRise(const std::vector<double> &now, const std::vector<double> &from, const onsetBand *band,
                    size_t bandCount, double *added)
{
    for (size_t b = 0; b < bandCount; b++)
        if (now[b] > HIT_RISE_RATIO * from[b])
            added[band[b].group] += now[b] - from[b];
}

// Onsets by band group from the flux of short frames over the whole piece: log-compressed band
// magnitudes, each compared with the loudest of its neighbours in the frame before (a maximum
// filter across frequency), so that a sound gliding in pitch or a noisy
// tail dying away rises nowhere. Each group has its own threshold over its own recent flux,
// so a kick is not drowned by a snare's hiss. The threshold looks back only. The beat flux
// (the low and middle groups' and a share of the high group's) is kept in salience for the
// tempo and the beats.
static bool findOnsets(std::vector<float> &salience)
{
    fftwFloats in;
    fftwComplex out, outSide;
    fftwPlan plan, planSide;
    const int ONSET_SIZE = an.onsetSize, ONSET_HOP = an.onsetHop;
    const int bins = ONSET_SIZE / 2 + 1;
    const bool stereo = !an.side.empty();
    if (!in.make(ONSET_SIZE) || !out.make(static_cast<size_t>(bins)) || !outSide.make(static_cast<size_t>(bins)))
        return false;
    plan.plan = fftwf_plan_dft_r2c_1d(ONSET_SIZE, in.data, out.data, FFTW_ESTIMATE);
    planSide.plan = fftwf_plan_dft_r2c_1d(ONSET_SIZE, in.data, outSide.data, FFTW_ESTIMATE);
    if (!plan.plan || !planSide.plan)
        return false;
    const std::vector<onsetBand> bands = onsetBands();
    const size_t bandCount = bands.size();
    int groupSize[MUSIC_ANALYSIS_BANDS] = {};
    for (const onsetBand &b : bands)
        groupSize[b.group]++;
    float offset[MUSIC_ANALYSIS_BANDS];
    for (int g = 0; g < MUSIC_ANALYSIS_BANDS; g++)
        offset[g] = THRESHOLD_OFFSET / std::sqrt(static_cast<float>(std::max(1, groupSize[g])));
    std::vector<float> window(ONSET_SIZE), current(bandCount),
        previousMax(bandCount, 0.0f), lastMax(bandCount, 0.0f),
        secondLastMax(bandCount, 0.0f), scratch;
    std::vector<float> history[MUSIC_ANALYSIS_BANDS];
    // Each group's power in this frame and the three before, and the onset waiting to be told
    // apart: its strength, the power it rose from and what it has added so far.
    std::vector<double> power[4], from(bandCount, 0.0);
    for (std::vector<double> &p : power)
        p.assign(bandCount, 0.0);
    bool waiting = false;
    float waitingStrength = 0;
    double added[MUSIC_ANALYSIS_BANDS] = {};
    hann(window.data(), ONSET_SIZE);
    const float scale = 4.0f / ONSET_SIZE; // a full-scale sine's peak bin reads 1
    const long long length = static_cast<long long>(an.samples.size());
    const long long minGap = static_cast<long long>(ONSET_MIN_GAP_SECONDS * an.rate);
    long long lastOnset = -minGap, lastBandOnset[MUSIC_ANALYSIS_BANDS] = {-minGap, -minGap, -minGap};
    salience.reserve(static_cast<size_t>(length / ONSET_HOP + 1));
    // Raw pointers in the loop: it runs for every 256 samples of the piece, in unoptimised
    // test builds too.
    const float *w = window.data();
    const onsetBand *band = bands.data();
    float *cur = current.data(), *reference = previousMax.data(), *last = lastMax.data(),
          *secondLast = secondLastMax.data();
    const float *spectrum = &out.data[0][0], *sideSpectrum = &outSide.data[0][0];
    for (long long end = ONSET_HOP; end <= length; end += ONSET_HOP) {
        windowed(an.samples, end, ONSET_SIZE, w, in.data);
        fftwf_execute(plan.plan);
        if (stereo) {
            windowed(an.side, end, ONSET_SIZE, w, in.data);
            fftwf_execute(planSide.plan);
        }
        float flux[MUSIC_ANALYSIS_BANDS] = {};
        std::swap(power[3], power[2]);
        std::swap(power[2], power[1]);
        std::swap(power[1], power[0]);
        for (size_t b = 0; b < bandCount; b++) {
            // The band's RMS magnitude: wide and narrow bands read alike for the same noise.
            float sum = 0;
            for (int k = band[b].first; k <= band[b].last; k++)
                sum += spectrum[2 * k] * spectrum[2 * k] + spectrum[2 * k + 1] * spectrum[2 * k + 1];
            if (stereo)
                for (int k = band[b].first; k <= band[b].last; k++)
                    sum += sideSpectrum[2 * k] * sideSpectrum[2 * k] + sideSpectrum[2 * k + 1] * sideSpectrum[2 * k + 1];
            power[0][b] = sum;
            cur[b] = std::log1p(ONSET_COMPRESSION * scale * std::sqrt(sum / (band[b].last - band[b].first + 1)));
            flux[band[b].group] += std::max(0.0f, cur[b] - reference[b]);
        }
        // The reference for the next frame: the loudest of each band and its neighbours over
        // this frame and the two before, so that noise dying away (each frame a little louder
        // here, a little softer there) does not rise.
        for (size_t b = 0; b < bandCount; b++) {
            float m = cur[b];
            if (b > 0)
                m = std::max(m, cur[b - 1]);
            if (b + 1 < bandCount)
                m = std::max(m, cur[b + 1]);
            reference[b] = std::max(m, std::max(last[b], secondLast[b]));
            secondLast[b] = last[b];
            last[b] = m;
        }

        float best = 0;
        for (int g = 0; g < MUSIC_ANALYSIS_BANDS; g++) {
            flux[g] /= static_cast<float>(std::max(1, groupSize[g]));
            float threshold = THRESHOLD_FACTOR * medianOf(history[g], scratch) + offset[g];
            if (flux[g] > threshold && end - lastBandOnset[g] >= minGap) {
                best = std::max(best, (flux[g] - threshold) / flux[g]);
                lastBandOnset[g] = end;
            }
            history[g].push_back(flux[g]);
            if (history[g].size() > static_cast<size_t>(THRESHOLD_HISTORY))
                history[g].erase(history[g].begin());
        }
        // Any group's onset is the piece's, unless the piece heard one just before (the
        // other groups of the same hit); its strength is what this frame heard.
        // The onset of the frame before is told apart now, with this frame's power added: which
        // drum it was is known, and heard in its band, a frame after it began.
        if (waiting) {
            addRise(power[0], from, band, bandCount, added);
            double total = added[0] + added[1] + added[2];
            if (total > 0) {
                // One drum a hit: a kick, else a hat, else a snare or a clap.
                bool kick = added[0] >= KICK_LOW_SHARE * total;
                bool hat = !kick && added[2] >= HAT_HIGH_SHARE * (added[1] + added[2]);
                an.bandOnsets[kick ? 0 : hat ? 2 : 1].push_back({end, waitingStrength});
            }
            waiting = false;
        }
        if (best > 0 && end - lastOnset >= minGap) {
            an.onsets.push_back({end, best});
            lastOnset = end;
            waiting = true;
            waitingStrength = best;
            std::fill(added, added + MUSIC_ANALYSIS_BANDS, 0.0);
            for (size_t b = 0; b < bandCount; b++)
                from[b] = std::min(power[1][b], std::min(power[2][b], power[3][b]));
            addRise(power[0], from, band, bandCount, added);
        }
        salience.push_back(flux[0] + flux[1] + BEAT_HIGH_SHARE * flux[2]);
    }
    return true;
}

// The tempo, once: the beat period at which the onset flux repeats best (its autocorrelation at
// one to four periods), made fine at its multiples; the beats where the flux folded over the
// period is strongest; then a least-squares line through the onsets that fall near the beats.
static void findTempo(const std::vector<float> &odf)
{
    an.tempo = 0;
    an.firstBeat = 0;
    const double hopSeconds = static_cast<double>(an.onsetHop) / an.rate;
    const int shortest = static_cast<int>(std::floor(60.0 / TEMPO_FASTEST_BPM / hopSeconds));
    const int longest = static_cast<int>(std::ceil(60.0 / TEMPO_SLOWEST_BPM / hopSeconds));
    const int n = static_cast<int>(odf.size());
    if (an.onsets.size() < 4 || n < 2 * longest)
        return;
    // The flux's autocorrelation (less its mean, over the overlap) at every lag, through one
    // transform of the whole flux.
    const int reach = TEMPO_MULTIPLES * longest + 2;
    if (n <= reach)
        return;
    int size = 1;
    while (size < 2 * n)
        size *= 2;
    fftwFloats series;
    fftwComplex spectrum;
    fftwPlan forward, backward;
    if (!series.make(static_cast<size_t>(size)) || !spectrum.make(static_cast<size_t>(size / 2 + 1)))
        return;
    forward.plan = fftwf_plan_dft_r2c_1d(size, series.data, spectrum.data, FFTW_ESTIMATE);
    backward.plan = fftwf_plan_dft_c2r_1d(size, spectrum.data, series.data, FFTW_ESTIMATE);
    if (!forward.plan || !backward.plan)
        return;
    double meanOdf = 0;
    for (float v : odf)
        meanOdf += v;
    meanOdf /= n;
    for (int i = 0; i < size; i++)
        series.data[i] = i < n ? static_cast<float>(odf[static_cast<size_t>(i)] - meanOdf) : 0.0f;
    fftwf_execute(forward.plan);
    for (int k = 0; k <= size / 2; k++) {
        float re = spectrum.data[k][0], im = spectrum.data[k][1];
        spectrum.data[k][0] = re * re + im * im;
        spectrum.data[k][1] = 0;
    }
    fftwf_execute(backward.plan);
    std::vector<double> correlation(static_cast<size_t>(n));
    for (int lag = 0; lag < n; lag++)
        correlation[static_cast<size_t>(lag)] = static_cast<double>(series.data[lag]) / size / (n - lag);
    // A period's score: the correlation at it and at its first multiples, each taken as the
    // best within a hop (a beat rarely lasts a whole number of hops), the farther weighing less.
    // A steady beat repeats at two beats as well; a period half as long that scores nearly as
    // well is the beat.
    auto near = [&](double lag) {
        int at = static_cast<int>(std::lround(lag));
        return std::max(correlation[static_cast<size_t>(at - 1)],
                        std::max(correlation[static_cast<size_t>(at)], correlation[static_cast<size_t>(at + 1)]));
    };
    auto score = [&](double lag) {
        double sum = 0;
        for (int m = 1; m <= TEMPO_MULTIPLES; m++)
            sum += near(m * lag) / m;
        return sum;
    };
    double bestLag = 0, bestScore = 0;
    for (double lag = shortest; lag <= longest; lag += 0.25) {
        double value = score(lag);
        if (value > bestScore) {
            bestScore = value;
            bestLag = lag;
        }
    }
    if (bestLag == 0)
        return;
    // The half-time rule: of two tempi an octave apart that the drums both fit, the faster is
    // taken when it is nearly as regular, and in place of a slow one (below 95 beats a minute)
    // also when the flux halfway between its beats is at all like the flux on them (a tenth
    // of the likeness): a groove with the kick and the snare on every other beat and the hats
    // on every beat is read at the hats' tempo. Only drums that leave the slow beats' middles
    // empty read slow.
    if (bestLag / 2 >= shortest) {
        double half = score(bestLag / 2);
        bool slow = 60.0 / (bestLag * hopSeconds) < TEMPO_HALF_TIME_BELOW_BPM;
        // Between the slow beats: the flux's likeness half a beat and one and a half beats
        // on, against a beat and two.
        double between = near(bestLag / 2) + near(1.5 * bestLag), on = near(bestLag) + near(2 * bestLag);
        if (half >= TEMPO_PREFER_SHORTER * bestScore || (slow && on > 0 && between >= TEMPO_HALF_TIME_SHARE * on))
            bestLag /= 2;
    }
    // The period finely: the peak near twice the period, four times and so on, as far as half
    // the piece, each found within two hops of where the last one put it.
    for (int m = 2; m * bestLag < n / 2; m *= 2) {
        int centre = static_cast<int>(std::lround(m * bestLag)), at = centre;
        for (int lag = centre - 2; lag <= centre + 2; lag++)
            if (correlation[static_cast<size_t>(lag)] > correlation[static_cast<size_t>(at)])
                at = lag;
        double a = correlation[static_cast<size_t>(at - 1)], c = correlation[static_cast<size_t>(at)],
               b = correlation[static_cast<size_t>(at + 1)];
        double curve = a - 2 * c + b;
        // The top of the parabola through the three, never farther than half a hop: on a
        // nearly flat stretch it could lie anywhere.
        double offset = curve < 0 ? std::max(-0.5, std::min(0.5, 0.5 * (a - b) / curve)) : 0.0;
        bestLag = (at + offset) / m;
    }
    double period = bestLag * hopSeconds;

    // The beats' place: the phase (within the period) where the flux is strongest, the flux
    // folded over the period (the loud hits on the beats outweigh the off-beats between them).
    const int PHASE_BINS = 32;
    double phaseWeight[PHASE_BINS] = {};
    for (int i = 0; i < n; i++) {
        double t = (i + 1) * hopSeconds;
        double phase = t / period - std::floor(t / period);
        phaseWeight[static_cast<int>(phase * PHASE_BINS) % PHASE_BINS] += odf[static_cast<size_t>(i)];
    }
    int bestBin = 0;
    double bestWeight = -1;
    for (int b = 0; b < PHASE_BINS; b++) {
        double w = phaseWeight[(b + PHASE_BINS - 1) % PHASE_BINS] + phaseWeight[b] + phaseWeight[(b + 1) % PHASE_BINS];
        if (w > bestWeight) {
            bestWeight = w;
            bestBin = b;
        }
    }
    double origin = (bestBin + 0.5) / PHASE_BINS * period;
    // The line t = origin + k period through the onsets within an eighth of a beat of a beat.
    for (int pass = 0; pass < 4; pass++) {
        double sk = 0, st = 0, skk = 0, skt = 0;
        int used = 0;
        for (const onset &o : an.onsets) {
            double t = static_cast<double>(o.frame) / an.rate;
            double k = std::round((t - origin) / period);
            if (std::fabs(t - origin - k * period) > period / 8)
                continue;
            sk += k;
            st += t;
            skk += k * k;
            skt += k * t;
            used++;
        }
        double det = used * skk - sk * sk;
        if (used < 4 || det <= 0)
            break;
        double slope = (used * skt - sk * st) / det;
        if (slope <= 0)
            break;
        period = slope;
        origin = (st - slope * sk) / used;
    }
    an.tempo = 60.0 / period;
    an.firstBeat = origin - std::floor(origin / period) * period;
}

// The beats through the piece, for a tempo that changes: a path through the beat flux (the
// low and middle groups' flux and a quarter of the high group's) by
// dynamic programming (each beat's score is its flux plus the best earlier beat's score, less
// a price for an interval off the period), then each beat put on an onset near it, and each
// beat's place and period fitted by least squares over its neighbours, so a steady stretch
// reads a steady tempo and the phase runs smoothly from beat to beat.
static void trackBeats(const std::vector<float> &odf)
{
    an.beatTimes.clear();
    an.beatPeriods.clear();
    if (an.tempo <= 0)
        return;
    const double hopSeconds = static_cast<double>(an.onsetHop) / an.rate;
    const double period = 60.0 / an.tempo / hopSeconds; // in hops
    const int n = static_cast<int>(odf.size());
    const int nearest = std::max(1, static_cast<int>(std::floor(period / 2))), farthest = static_cast<int>(std::ceil(2 * period));
    if (n < farthest)
        return;
    double mean = 0, square = 0;
    for (float v : odf) {
        mean += v;
        square += static_cast<double>(v) * v;
    }
    mean /= n;
    double spread = std::sqrt(std::max(1e-20, square / n - mean * mean));
    std::vector<double> score(static_cast<size_t>(n));
    std::vector<int> from(static_cast<size_t>(n), -1);
    std::vector<double> price(static_cast<size_t>(farthest + 1), 0.0);
    for (int d = nearest; d <= farthest; d++) {
        double off = std::log(d / period);
        price[static_cast<size_t>(d)] = BEAT_TIGHTNESS * off * off;
    }
    for (int i = 0; i < n; i++) {
        double best = 0;
        int link = -1;
        for (int d = nearest; d <= farthest && i - d >= 0; d++) {
            double value = score[static_cast<size_t>(i - d)] - price[static_cast<size_t>(d)];
            if (link < 0 || value > best) {
                best = value;
                link = i - d;
            }
        }
        score[static_cast<size_t>(i)] = odf[static_cast<size_t>(i)] / spread + (link >= 0 ? std::max(0.0, best) : 0.0);
        from[static_cast<size_t>(i)] = link >= 0 && best > 0 ? link : -1;
    }
    int last = n - 1;
    for (int i = n - 1; i >= std::max(0, n - static_cast<int>(std::lround(period))); i--)
        if (score[static_cast<size_t>(i)] > score[static_cast<size_t>(last)])
            last = i;
    std::vector<double> beats;
    for (int i = last; i >= 0; i = from[static_cast<size_t>(i)])
        beats.push_back((i + 1) * hopSeconds);
    std::reverse(beats.begin(), beats.end());
    if (beats.size() < 4)
        return;
    // Each beat on the strongest onset near it, where there is one.
    size_t next = 0;
    for (size_t k = 0; k < beats.size(); k++) {
        double reach = BEAT_SNAP * (k + 1 < beats.size() ? beats[k + 1] - beats[k] : beats[k] - beats[k - 1]);
        while (next < an.onsets.size() && static_cast<double>(an.onsets[next].frame) / an.rate < beats[k] - reach)
            next++;
        float strongest = 0;
        for (size_t o = next; o < an.onsets.size() && static_cast<double>(an.onsets[o].frame) / an.rate <= beats[k] + reach; o++)
            if (an.onsets[o].strength > strongest) {
                strongest = an.onsets[o].strength;
                beats[k] = static_cast<double>(an.onsets[o].frame) / an.rate;
            }
    }
    // Each beat's place and period from the line through its neighbours: those on both sides,
    // or only those before it, or only those after, whichever lie best on a line, so that a
    // change of tempo is not smeared over the beats around it.
    const int count = static_cast<int>(beats.size());
    for (int k = 0; k < count; k++) {
        const int windows[3][2] = {{k - BEAT_FIT_REACH, k + BEAT_FIT_REACH}, {k - 2 * BEAT_FIT_REACH, k}, {k, k + 2 * BEAT_FIT_REACH}};
        double bestTime = beats[static_cast<size_t>(k)], bestSlope = 60.0 / an.tempo, bestError = -1;
        for (const auto &w : windows) {
            int first = std::max(0, w[0]), end = std::min(count - 1, w[1]);
            int used = end - first + 1;
            if (used < 3)
                continue;
            double sk = 0, st = 0, skk = 0, skt = 0;
            for (int j = first; j <= end; j++) {
                double x = j - k, t = beats[static_cast<size_t>(j)];
                sk += x;
                st += t;
                skk += x * x;
                skt += x * t;
            }
            double det = used * skk - sk * sk;
            if (det <= 0)
                continue;
            double slope = (used * skt - sk * st) / det, at = (st - slope * sk) / used;
            if (!(slope > 0))
                continue;
            double error = 0;
            for (int j = first; j <= end; j++) {
                double off = beats[static_cast<size_t>(j)] - (at + slope * (j - k));
                error += off * off;
            }
            error /= used;
            if (bestError < 0 || error < bestError) {
                bestError = error;
                bestTime = at;
                bestSlope = slope;
            }
        }
        an.beatTimes.push_back(bestTime);
        an.beatPeriods.push_back(bestSlope);
    }
    // An onset is heard a little after its hit began (most of a frame's hop): the beats are
    // put where the hits begin.
    for (double &t : an.beatTimes)
        t -= BEAT_LEAD_HOPS * hopSeconds;
    // A fit may put neighbours out of order where the tempo jumps; keep them rising.
    for (size_t k = 1; k < an.beatTimes.size(); k++)
        an.beatTimes[k] = std::max(an.beatTimes[k], an.beatTimes[k - 1] + 0.25 * an.beatPeriods[k - 1]);
}

// The power spectrum of the window ending at frame, kept until another frame is asked for.
static void transformAt(long long frame)
{
    if (frame == an.powerFrame)
        return;
    windowed(an.samples, frame, an.spectrumSize, an.window.data(), an.input.data);
    fftwf_execute(an.plan.plan);
    for (size_t k = 0; k < an.power.size(); k++)
        an.power[k] = an.output.data[k][0] * an.output.data[k][0] + an.output.data[k][1] * an.output.data[k][1];
    if (!an.side.empty()) {
        windowed(an.side, frame, an.spectrumSize, an.window.data(), an.input.data);
        fftwf_execute(an.plan.plan);
        for (size_t k = 0; k < an.power.size(); k++)
            an.power[k] += an.output.data[k][0] * an.output.data[k][0] + an.output.data[k][1] * an.output.data[k][1];
    }
    an.powerFrame = frame;
}

// The power of band [low, high) in Hz: the sum of its bins, or for a band narrower than the
// bins' spacing the power interpolated at its centre.
static float bandPower(float low, float high)
{
    const float binHz = static_cast<float>(an.rate) / an.spectrumSize;
    const int last = static_cast<int>(an.power.size()) - 1;
    int first = static_cast<int>(std::ceil(low / binHz));
    float sum = 0;
    int used = 0;
    for (int k = first; k <= last && k * binHz < high; k++, used++)
        sum += an.power[static_cast<size_t>(k)];
    if (used > 0)
        return sum;
    float at = std::sqrt(low * high) / binHz;
    int below = std::min(last, static_cast<int>(at));
    int above = std::min(last, below + 1);
    float part = at - below;
    return an.power[static_cast<size_t>(below)] * (1 - part) + an.power[static_cast<size_t>(above)] * part;
}

// ---- Interface ----

// Analyses what an.samples and an.side hold, at an.rate.
static bool analyse(void)
{
    try {
        an.spectrumSize = sizeAt(SPECTRUM_SIZE_AT_MIX_RATE, an.rate);
        an.onsetSize = sizeAt(ONSET_SIZE_AT_MIX_RATE, an.rate);
        an.onsetHop = an.onsetSize / ONSET_HOPS_PER_FRAME;
        an.levelFrames = std::max(1, static_cast<int>(std::lround(an.rate / 60.0)));
        const int SPECTRUM_SIZE = an.spectrumSize;
        an.window.resize(static_cast<size_t>(SPECTRUM_SIZE));
        hann(an.window.data(), SPECTRUM_SIZE);
        an.power.assign(static_cast<size_t>(SPECTRUM_SIZE / 2 + 1), 0.0f);
        if (!an.input.make(static_cast<size_t>(SPECTRUM_SIZE)) || !an.output.make(static_cast<size_t>(SPECTRUM_SIZE / 2 + 1))) {
            musicAnalysisUnload();
            return false;
        }
        an.plan.plan = fftwf_plan_dft_r2c_1d(SPECTRUM_SIZE, an.input.data, an.output.data, FFTW_ESTIMATE);
        std::vector<float> salience;
        if (!an.plan.plan || !findOnsets(salience)) {
            musicAnalysisUnload();
            return false;
        }
        findTempo(salience);
        trackBeats(salience);
    } catch (const std::bad_alloc &) {
        musicAnalysisUnload();
        return false;
    }
    an.powerFrame = -1;
    an.loaded = true;
    return true;
}

bool musicAnalysisLoad(const float *mono, size_t frameCount)
{
    musicAnalysisUnload();
    if (!mono && frameCount > 0)
        return false;
    try {
        an.samples.assign(mono, mono + frameCount);
    } catch (const std::bad_alloc &) {
        musicAnalysisUnload();
        return false;
    }
    an.rate = AUDIO_MIX_RATE;
    return analyse();
}

bool musicAnalysisLoadStereo(const int16_t *frames, size_t frameCount, int rate)
{
    musicAnalysisUnload();
    if ((!frames && frameCount > 0) || rate < 1000 || rate > 1000000)
        return false;
    try {
        an.samples.resize(frameCount);
        an.side.resize(frameCount);
        bool anySide = false;
        for (size_t i = 0; i < frameCount; i++) {
            int left = frames[2 * i], right = frames[2 * i + 1];
            an.samples[i] = (left + right) / 65536.0f;
            an.side[i] = (left - right) / 65536.0f;
            anySide = anySide || left != right;
        }
        if (!anySide)
            std::vector<float>().swap(an.side);
    } catch (const std::bad_alloc &) {
        musicAnalysisUnload();
        return false;
    }
    an.rate = rate;
    return analyse();
}

void musicAnalysisUnload(void)
{
    an.loaded = false;
    std::vector<float>().swap(an.samples);
    std::vector<float>().swap(an.side);
    std::vector<onset>().swap(an.onsets);
    for (std::vector<onset> &band : an.bandOnsets)
        std::vector<onset>().swap(band);
    an.tempo = 0;
    an.firstBeat = 0;
    std::vector<double>().swap(an.beatTimes);
    std::vector<double>().swap(an.beatPeriods);
    if (an.plan.plan)
        fftwf_destroy_plan(an.plan.plan);
    an.plan.plan = nullptr;
    fftwf_free(an.input.data);
    an.input.data = nullptr;
    fftwf_free(an.output.data);
    an.output.data = nullptr;
    an.powerFrame = -1;
}

bool musicAnalysisIsLoaded(void) { return an.loaded; }

int musicAnalysisRate(void) { return an.loaded ? an.rate : AUDIO_MIX_RATE; }

size_t musicAnalysisLength(void) { return an.loaded ? an.samples.size() : 0; }

long long musicAnalysisFrameAt(double seconds)
{
    // Far outside any piece, times are held at a billion seconds either way; not a number is 0.
    if (seconds != seconds)
        return 0;
    seconds = std::min(1e9, std::max(-1e9, seconds));
    return std::llround(seconds * musicAnalysisRate());
}

void musicAnalysisLevel(double t, float *rms, float *peak)
{
    float sum = 0, top = 0;
    if (an.loaded) {
        long long end = musicAnalysisFrameAt(t);
        bool stereo = !an.side.empty();
        for (long long i = end - an.levelFrames; i < end; i++) {
            float s = sampleAt(i), d = stereo ? sampleAt(an.side, i) : 0.0f;
            // The mean of the channels' powers, and the louder channel's peak.
            sum += s * s + d * d;
            top = std::max(top, std::fabs(s) + std::fabs(d));
        }
    }
    if (rms)
        *rms = std::min(1.0f, std::sqrt(sum / an.levelFrames));
    if (peak)
        *peak = std::min(1.0f, top);
}

int musicAnalysisSpectrum(double t, float *db, float *level, int count)
{
    if (count < 1 || count > MUSIC_ANALYSIS_MAX_BANDS)
        return 0;
    if (an.loaded)
        transformAt(musicAnalysisFrameAt(t));
    // A full-scale sine's bins add up to this with the Hann window (1.5 bins of noise bandwidth).
    const float fullScale = 1.5f * (an.spectrumSize / 4.0f) * (an.spectrumSize / 4.0f);
    const float ratio = MUSIC_ANALYSIS_HIGH_HZ / MUSIC_ANALYSIS_LOW_HZ;
    for (int b = 0; b < count; b++) {
        float value = MUSIC_ANALYSIS_SILENCE_DB;
        if (an.loaded) {
            float low = MUSIC_ANALYSIS_LOW_HZ * std::pow(ratio, static_cast<float>(b) / count);
            float high = MUSIC_ANALYSIS_LOW_HZ * std::pow(ratio, static_cast<float>(b + 1) / count);
            float power = bandPower(low, high) / fullScale;
            if (power > 0)
                value = std::max(MUSIC_ANALYSIS_SILENCE_DB, 10.0f * std::log10(power));
        }
        if (db)
            db[b] = value;
        if (level)
            level[b] = std::min(1.0f, std::max(0.0f, (value - MUSIC_ANALYSIS_FLOOR_DB) / -MUSIC_ANALYSIS_FLOOR_DB));
    }
    return count;
}

static int strongestIn(const std::vector<onset> &onsets, double after, double upTo, float *strength)
{
    float best = 0;
    int found = 0;
    if (an.loaded) {
        long long from = musicAnalysisFrameAt(after), to = musicAnalysisFrameAt(upTo);
        auto it = std::upper_bound(onsets.begin(), onsets.end(), from,
                                   [](long long frame, const onset &o) { return frame < o.frame; });
        for (; it != onsets.end() && it->frame <= to; ++it) {
            found = 1;
            best = std::max(best, it->strength);
        }
    }
    if (strength)
        *strength = best;
    return found;
}

int musicAnalysisBeat(double after, double upTo, float *strength)
{
    return strongestIn(an.onsets, after, upTo, strength);
}

int musicAnalysisBandBeat(int band, double after, double upTo, float *strength)
{
    if (band < 0 || band >= MUSIC_ANALYSIS_BANDS) {
        if (strength)
            *strength = 0;
        return 0;
    }
    return strongestIn(an.bandOnsets[band], after, upTo, strength);
}

size_t musicAnalysisOnsetCount(void) { return an.loaded ? an.onsets.size() : 0; }

double musicAnalysisOnsetTime(size_t i)
{
    if (!an.loaded || i >= an.onsets.size())
        return 0;
    return static_cast<double>(an.onsets[i].frame) / an.rate;
}

size_t musicAnalysisBandOnsetCount(int band)
{
    if (!an.loaded || band < 0 || band >= MUSIC_ANALYSIS_BANDS)
        return 0;
    return an.bandOnsets[band].size();
}

double musicAnalysisBandOnsetTime(int band, size_t i)
{
    if (!an.loaded || band < 0 || band >= MUSIC_ANALYSIS_BANDS || i >= an.bandOnsets[band].size())
        return 0;
    return static_cast<double>(an.bandOnsets[band][i].frame) / an.rate;
}

double musicAnalysisTempo(double *firstBeat)
{
    if (firstBeat)
        *firstBeat = an.loaded ? an.firstBeat : 0;
    return an.loaded ? an.tempo : 0;
}

double musicAnalysisTempoAt(double t, double *phase)
{
    if (phase)
        *phase = 0;
    if (!an.loaded || an.tempo <= 0)
        return 0;
    const std::vector<double> &beats = an.beatTimes;
    if (beats.size() < 2) {
        // No beats tracked: the whole piece's tempo.
        double beatsIn = (t - an.firstBeat) * an.tempo / 60;
        if (phase)
            *phase = beatsIn - std::floor(beatsIn);
        return an.tempo;
    }
    // The beat at or before t; before the first and after the last the nearest one's period
    // goes on.
    size_t k = static_cast<size_t>(std::upper_bound(beats.begin(), beats.end(), t) - beats.begin());
    double start, length, tempoPeriod;
    if (k == 0) {
        length = an.beatPeriods.front();
        double back = std::ceil((beats.front() - t) / length);
        start = beats.front() - back * length;
        tempoPeriod = length;
    } else if (k == beats.size()) {
        length = an.beatPeriods.back();
        start = beats.back() + std::floor((t - beats.back()) / length) * length;
        tempoPeriod = length;
    } else {
        start = beats[k - 1];
        length = beats[k] - beats[k - 1];
        tempoPeriod = an.beatPeriods[k - 1];
    }
    if (phase) {
        double at = (t - start) / length;
        *phase = std::min(std::max(at - std::floor(at), 0.0), 1.0);
    }
    return 60.0 / tempoPeriod;
}

size_t musicAnalysisBeatCount(void) { return an.loaded ? an.beatTimes.size() : 0; }

double musicAnalysisBeatTime(size_t i)
{
    if (!an.loaded || i >= an.beatTimes.size())
        return 0;
    return an.beatTimes[i];
}
