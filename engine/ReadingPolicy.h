#pragma once

#include <cstddef>

namespace alpr
{

// The engine's tuning: every number that trades one kind of error (or time)
// against another in finding, reading and ranking plate rows, in one place.
// The members under "openalpr.conf" are read from the configuration file
// (EngineConfig fills them; the file explains each); the others are fixed.
struct ReadingPolicy {
    // Rows read (Engine).
    int lightCharacterRows = 2;      // rows of light characters read: more finds dark plates, costs time
    std::size_t firstReaderRows = 2; // rows the row reader reads before deciding whether to read on
    double alikeRank = 0.5;          // later rows ranked within this of the best are read: plates vs junk
    std::size_t wideRows = 1;        // rows read again in the wide framing: accuracy vs time
    double narrowRow = 0.85;         // a row whose characters take at most this share is narrowed to them
    int narrowMinCharacters = 3;     // fewest characters seen to narrow a row: narrowing vs cutting a plate
    int narrowPasses = 2;            // times a narrowed row may be narrowed again: frames vs time
    double rereadBelow = 50;         // a best reading less sure than this is read again on the glyphs' part
    std::size_t minPlateLength = 4;  // fewest glyphs a row is read with: short rows are seldom plates
    double sameOutlineOverlap = 0.3; // reported plates overlapping more are one plate: doubles vs neighbours
    double nearerPlate = 1.3;        // a plate this many times as tall is a nearer car's, first: aimed-at car
    double sharpenedTrust = 0.85;    // confidence share of a reading of the sharpened picture: green vs trust
    double softEdges = 2.0;          // a picture less steep (edgeSteepness) is soft: time vs blur

    // Ranking a read row (RowScorer).
    double oddHeight = 0.9;       // blobs lower than this share of the typical height are doubtful
    double oddWidth = 1.4;        // an end blob wider than this share of the typical width is no character
    float unlikeGlyph = 0.5f;     // blobs farther than this from every glyph are doubtful
    double unlikeWeight = 2.0;    // rank lost per unit of mean glyph distance: texture vs worn plates
    double lightRowPenalty = 0.5; // rank lost by rows of light characters: dark plates are commoner
    float edgeRoom = 0.3f;        // characters this near the picture's edge (in heights) may be cut
    double cutRank = 0.2;         // rank lost by such a row: cut plates vs whole ones
    double offFormatRank = 0.3;   // rank share of a learned reading that fits no format, unless sure
    double sureRank = 0.5;        // rank share that follows the best reading's confidence: plates vs signs
    double oneEditSupport = 0.3;  // share of an off-format reading one edit away lent to the vote
    double oneKindTrust = 0.4;    // confidence share of letters-only or digits-only off-format readings
    double barLetterTrust = 0.8;  // confidence share of an I where another format has a 1: green vs trust
    // An H told from an M or a W by its inner strokes (innerInkLean).
    double leaningHLean = 0.3;  // lean, either way, beyond which a blob is no H: H's vs M's and W's
    double leaningHTrust = 0.1; // score and confidence share of a reading with an H on such a blob
    // Past this probability of its own reading, the formats neither overrule the reader surely nor
    // rank that reading down for fitting none.
    double readerSure = 0.9;
    // A space or dash between a plate's groups (groupGap in PlateGroups): where letters and digits meet.
    double groupGapWidth = 0.3;        // least width of such a gap, in character heights
    double groupGapLead = 1.6;         // times it is wider than any other gap: narrow characters widen theirs
    double misplacedGroupTrust = 0.01; // share kept by a reading whose letters and digits meet elsewhere
    // The same gap seen where the reader places the characters (columnGroupGap in PlateGroups).
    double columnGapRatio = 1.3; // least step between two characters' centres, in typical steps
    double columnGapLead = 1.0;  // columns it is wider than any other step: the centres are that rough
    // Text laid over the picture (PlateVerifier's laidOver): marks vs plates near the picture's edge.
    double overlaidEdge = 0.06;  // how near a side, the top or the bottom (share of the picture) it stands
    double overlaidHeight = 0.1; // its characters' greatest height (share of the picture's)
    double panelEdge = 0.2;      // a plate's panel edge, in shares of its ink's contrast, is at least this
    double overlaidRank = 1.0;   // rank it loses: below every plate

    // The row reader's beam search (RowDecoder).
    int beamWidth = 16;              // prefixes kept per column: readings found vs time
    float leastCharacter = 1e-3f;    // less likely characters start no reading: time vs rare readings
    std::size_t longestReading = 12; // longest reading grown: bounds the search

    // The glyph classifier's k-best search (CandidateSearch, FormatPrior).
    float floor = 1e-4f;                // least score of a glyph: one poor glyph does not zero a reading
    std::size_t choicesPerPosition = 6; // characters tried per glyph: readings found vs time
    double dropEndCost = 2.5;           // log-probability cost of leaving an ordinary end blob out
    double dropInnerCost = 3.5;         // ... an ordinary inner blob (seals, emblems are doubtful blobs)
    double keepOddCost = 1.5;           // ... of keeping a doubtful blob in
    std::size_t maxTrim = 3;            // doubtful blobs trimmed at one end at most: variants vs time
    double patternBonus = 0.6;          // log-probability gained per character by fitting a format
    double leastFormatWeight = 1e-3;    // keeps the logarithm of a format's weight of 0 finite
    int plainPlaces = 3;                // places of a list of five or more kept for off-format readings

    // openalpr.conf.
    double offFormatWeight = 0.02;   // ocr_off_format_weight: look-alikes settled by format vs vanity plates
    double looseFormatWeight = 0.2;  // ocr_loose_format_weight: a "?"-only format fixes only the length
    bool looseFormatMatches = false; // loose_format_matches_template: "?" formats vouching for a reading
    double voteWeight = 10;          // ocr_vote_weight: likelihood ratio of the glyph classifier's reading
    int readerRows = 6;              // ocr_reader_rows: rows the row reader reads: plates found vs time
    bool readerWideView = true;      // ocr_reader_wide_view: a second framing: accuracy vs about 2 ms
};

} // namespace alpr
