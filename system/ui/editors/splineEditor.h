// The freehand spline editor: run by a scene once per frame, it turns mouse strokes into natural
// cubic splines, lets control points be dragged and the last stroke undone, and saves and loads
// numbered drawing files "draw%d.dat" in the working folder (F1 may write a file the hosting
// program names instead).
#pragma once

#define SPLINE_EDITOR_SLOTS 2048
// The most points a drawing holds in all its strokes (over an hour of drawing without a pause),
// and so the largest drawing file: every slot's record header and every point's pair. Larger
// files are refused before they are read.
#define SPLINE_EDITOR_MAX_POINTS 262144
#define SPLINE_EDITOR_MAX_FILE_BYTES ((size_t)SPLINE_EDITOR_SLOTS * 8 + (size_t)SPLINE_EDITOR_MAX_POINTS * 8)

// One control point of a stroke (a list node); window pixels, origin at the bottom left.
typedef struct bezierSpline {
    float x;
    float y;
    float bX;  // where the mouse made the point; not used further
    float bY;
    char isCurve;
    struct bezierSpline *next;
} bezierSpline;

// The value type of the Bezier helpers.
typedef struct {
    float x;
    float y;
    float bX;
    float bY;
    char isCurve;
} bezierPoint;

// The editor's state, readable by the hosting program (and its tests). Slot splinesNum is the
// stroke being drawn; slots 0 ... splinesMax - 1 are in use, splinesMax = splinesNum + 1.
extern bezierSpline *bSHead[SPLINE_EDITOR_SLOTS];
extern bezierSpline *bSTail[SPLINE_EDITOR_SLOTS];
extern bezierSpline *bSCurrent[SPLINE_EDITOR_SLOTS];
extern int bezierPointNum[SPLINE_EDITOR_SLOTS];
extern int splineWidth[SPLINE_EDITOR_SLOTS];
extern int splinesNum;
extern int splinesMax;
extern bezierSpline *dragSpline;
extern int saveCount;

void splineEditorInit(void);
// One frame: the mouse and key flags, the drawing over whatever the frame holds, then F1 / F2.
void splineEditorRun(void);
// Releases every point and puts the editor back in its first state (init makes it usable again).
void splineEditorDeinit(void);
// Appends the strokes of a drawing file after the current stroke; a new, empty stroke after them
// becomes current, so what is drawn next never changes a loaded stroke. A regular file only,
// of at most SPLINE_EDITOR_MAX_FILE_BYTES. Returns 1 when the whole file was read and every stroke in it taken, else 0 (a file that could
// not be opened, was cut short, or did not fit).
int splineEditorLoad(const char *filename);
// The file F1 saves to from now on, instead of "draw%d.dat" with saveCount; NULL or "" goes back
// to the numbered file. F2 keeps numbering. Deinit forgets the name.
void splineEditorSetSaveName(const char *filename);
// How many strokes a save would keep that no file holds: strokes drawn or moved since the last
// successful save or load, and saved strokes undone since. 0 after a save.
int splineEditorUnsavedStrokes(void);

// The three parts of a frame, in the order splineEditorRun calls them. Input and saving need no
// OpenGL context.
void splineEditorHandleInput(void);
void splineEditorDraw(void);
void splineEditorHandleSaveKeys(void);

bezierPoint PointOnCubicBezier(bezierPoint *cp, float t);
// numberOfPoints points at even steps of t from 0 to 1 inclusive.
void ComputeBezier(bezierPoint *cp, int numberOfPoints, bezierPoint *curve);
