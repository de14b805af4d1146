// Ghost textures and their particles. Scripts come from packs, so every
// size they give is bounded before anything is allocated or drawn, and
// every float that becomes a texel coordinate is checked first.
#include "renderer/tr_ghost.h"

#include <cmath>
#include <cstdlib>

// Loads scripted particle textures, keeps them in a global list and repaints them on the CPU
// before sending them to GL. LoadGHOST parses a script into a texture with its emitters and hands
// the caller a black picture of the same size; R_SetGhostImage later ties the texture to the image
// made from that picture. R_UpdateGhostTextures then measures the clock step, lets the emitters
// draw lightning, particles or dots into the texel array, burns or blurs the array and uploads it.
// Container indices start at 1, and texels hold their first colour channel in the low byte.
Container<GhostTexture *> ghostManager;
int ghostFrameTime;

namespace {

// Scene time of the previous update, in milliseconds. It starts at 0, so a first update later than
// 1000 ms counts as a jump and takes a step of zero.
int ghostLastTime;

// Longer than any frame of a running game: a step past it is the clock
// jumping (a renderer restart starts it again from 0).
constexpr int GHOST_MAX_STEP_MSEC = 1000;

constexpr float RAND_SCALE = 1.0f / 2147483648.0f;

float RandomValue(float a, float b)
{
	return a + (b - a) * (float)Q_SysRand() * RAND_SCALE;
}

// Subtracting half the 31-bit range centres the draw on zero, so the result lies within about half
// of spread on either side: 90 gives roughly -45 to 45.
float RandomOffset(float spread)
{
	return spread * (float)(Q_SysRand() - 0x3FFFFFFF) * RAND_SCALE;
}

float SceneSeconds(void)
{
	return (float)tr.refdef.time * 0.001f;
}

float Radians(float degrees)
{
	return degrees * (float)(M_PI / 180.0);
}

float Clamp(float v, float limit)
{
	return v > limit ? limit : v < -limit ? -limit : v;
}

// The sine is negated because rows are numbered downwards: 90 degrees gives (0, -1), which points
// to row 0.
Vector Direction(float degrees)
{
	const float a = Radians(degrees);
	return Vector(cosf(a), -sinf(a), 0);
}

// The tokens of a script; a missing token or a number that is not finite
// marks the whole read as failed.
struct ghostReader_t {
	// Points at the caller's own parse position, so LoadGHOST and each emitter's Load carry on
	// where the previous reader stopped.
	char **text;
	// No read clears this, so a caller may read a whole run of values and test once at the end.
	bool failed;

	const char *Token()
	{
		const char *token = *text ? COM_ParseExt(text, qtrue) : "";
		if (!token[0]) {
			failed = true;
		}
		return token;
	}
	// Decimal digits up to the first other character, saturated.
	int Int()
	{
		// A token with no leading number reads as 0 without failing, and a fraction is cut off:
		// 12.7 gives 12.
		const long long v = strtoll(Token(), nullptr, 10);
		return v > 2147483647LL ? 2147483647 : v < -2147483648LL ? (-2147483647 - 1) : (int)v;
	}
	float Float()
	{
		const double v = atof(Token());
		// The bound lies just under the largest float, so the narrowing cast below cannot
		// overflow.
		if (!std::isfinite(v) || std::fabs(v) > 3.0e38) {
			failed = true;
			return 0;
		}
		return (float)v;
	}
	int Flag() { return Int() != 0; }
};

}  // namespace

float RandomizeRange(float min, float max)
{
	return RandomValue(min, max);
}

//
// Particles
//

Particle::Particle(Vector origin, Vector velocity_, Vector acceleration_, int startColor_, int endColor_,
                   float unused, int wobble_, float wobbleAmp_, float birthTime_, float deathTime_, float jitterAmp_,
                   Vector home_, int jitter_, int jitterChance_, int drift_)
    : birthTime(birthTime_), deathTime(deathTime_), velocity(velocity_), acceleration(acceleration_),
      wobble(wobble_), wobbleAmp(wobbleAmp_), startColor(startColor_), endColor(endColor_), unusedValue(unused),
      basePosition(origin), lifetime(deathTime_ - birthTime_), jitterAmp(jitterAmp_), jitter(jitter_),
      jitterChance(jitterChance_), drift(drift_), home(home_), position(origin), color(startColor_)
{
	Vector dir = velocity;
	dir.normalize();
	// The wobble runs at right angles to the starting velocity; it is not turned again when
	// acceleration or jitter bends the path.
	wobbleDir = Vector(-dir.y, dir.x, 0);
	wobblePhase = RandomizeRange(-wobbleAmp, wobbleAmp);
	for (int c = 0; c < 3; c++) {
		startChannel[c] = (startColor >> (8 * c)) & 255;
		endChannel[c] = (endColor >> (8 * c)) & 255;
		deltaColor[c] = endChannel[c] - startChannel[c];
	}
}

void Particle::Update(float now)
{
	const float dt = (float)ghostFrameTime * 0.001f;
	// A chance of 0 or less never changes direction: the modulo needs a
	// positive divisor.
	if (jitter) {
		if (jitterChance > 0 && Q_SysRand() % jitterChance == 0) {
			for (int k = 0; k < 3; k++) {
				velocity[k] = (2.0f * ((float)(Q_SysRand() & 0x7FFF) / 32767.0f) - 1.0f) * jitterAmp;
			}
		}
		// The pull is added once per update, on each axis separately. An axis exactly level with
		// home counts as past it and gets -drift.
		for (int k = 0; k < 3; k++) {
			velocity[k] += home[k] > position[k] ? (float)drift : -(float)drift;
		}
	}
	// The position uses the velocity from before this step, so the acceleration enters once here
	// as half a dt squared and is added to the velocity afterwards.
	position = basePosition + velocity * dt + acceleration * (dt * dt * 0.5f);
	velocity += acceleration * dt;
	// Saved before the wobble is added, so the sideways offset is worked out afresh each update
	// and does not pile up in the path.
	basePosition = position;
	if (wobble) {
		// The phase also sets the width of the swing. It lies between -wobbleAmp and wobbleAmp, so
		// an amplitude of 2 with a phase of 1 swings 3 texels each way.
		const float w = sinf(now + wobblePhase) * (wobblePhase + wobbleAmp);
		position += wobbleDir * w;
	}
	// Share of the life already spent: born at 10, dying at 14, at time 11 it is 1 - 3/4 = 0.25. A
	// life of zero or less goes straight to the end colour and avoids the division.
	const float f = lifetime > 0 ? 1.0f - (deathTime - now) / lifetime : 1.0f;
	int channel[3];
	for (int c = 0; c < 3; c++) {
		// The mask keeps a value outside 0 to 255 from spilling into the neighbouring channel when
		// the three are packed.
		channel[c] = R_SaturateToInt(startChannel[c] + deltaColor[c] * f) & 255;
	}
	color = channel[0] | channel[1] << 8 | channel[2] << 16;
}

//
// Emitters
//

ParticleEmitter::ParticleEmitter()
    : createTime(0), lastEmitTime(SceneSeconds()), startColor(0), endColor(0), unusedMin(0), unusedMax(0),
      intervalMin(0), intervalMax(0), lifeMin(0), lifeMax(0), velAngle(0), velSpread(0), speedMin(0), speedMax(0),
      accAngle(0), accSpread(0), accMin(0), accMax(0), wobbleMin(0), wobbleMax(0), wobble(0), halt(0),
      unusedValue(0), emit(0), lightning(0), lightningMin(0), lightningMax(0), lightningJitter(0),
      lightningDepth(0), jitter(0), jitterChance(0), drift(0)
{
}

// The order of these reads is the file format, so a new field must go where scripts have it.
// Values read with Int lose their fraction, which makes lifetimes whole seconds and angles whole
// degrees.
bool ParticleEmitter::Load(char **text)
{
	ghostReader_t in = {text, false};
	origin.x = (float)in.Int();
	origin.y = (float)in.Int();
	origin.z = (float)in.Int();
	startColor = in.Int();
	endColor = in.Int();
	unusedMin = (float)in.Int();
	unusedMax = (float)in.Int();
	intervalMin = in.Float();
	intervalMax = in.Float();
	lifeMin = (float)in.Int();
	lifeMax = (float)in.Int();
	velAngle = (float)in.Int();
	velSpread = (float)in.Int();
	accAngle = (float)in.Int();
	accSpread = (float)in.Int();
	speedMin = in.Float();
	speedMax = in.Float();
	accMin = in.Float();
	accMax = in.Float();
	wobbleMin = in.Float();
	wobbleMax = in.Float();
	wobble = in.Flag();
	emit = in.Flag();
	halt = in.Flag();
	unusedValue = in.Float();
	lightning = in.Flag();
	lightningMin = R_SaturateToInt(in.Float());
	lightningMax = R_SaturateToInt(in.Float());
	lightningJitter = in.Float();
	lightningDepth = R_SaturateToInt(in.Float());
	jitter = in.Flag();
	jitterChance = in.Int();
	drift = in.Int();
	return !in.failed;
}

void ParticleEmitter::Emit(float now)
{
	// One interval is drawn per call and serves all the particles of that call. With an interval
	// of 0.1 and 0.35 seconds elapsed, the loop emits three: at 0.35, 0.25 and 0.15.
	const float interval = RandomValue(intervalMin, intervalMax);
	float elapsed = now - lastEmitTime;
	// A zero interval means no emission; moving lastEmitTime along keeps waiting time from
	// building up.
	if (interval == 0) {
		lastEmitTime = now;
		return;
	}
	// A tiny or negative interval would emit without end: the live
	// particles of an emitter are bounded.
	while (elapsed > interval && particles.NumObjects() < MAX_GHOST_PARTICLES) {
		const float deathTime = now + RandomValue(lifeMin, lifeMax);
		const float wobbleAmp = RandomValue(wobbleMin, wobbleMax);
		const float unused = RandomValue(unusedMin, unusedMax);
		const float a = accAngle + RandomOffset(accSpread);
		const Vector accel = Direction(a) * RandomValue(accMin, accMax);
		const float v = velAngle + RandomOffset(velSpread);
		const Vector vel = Direction(v) * RandomValue(speedMin, speedMax);
		// Jitter takes speedMax as its amplitude and the emitter's origin as home, so drift pulls
		// particles back to where they started. The emitter's list owns the new particle.
		particles.AddObject(new Particle(origin, vel, accel, startColor, endColor, unused, wobble, wobbleAmp, now,
		                                 deathTime, speedMax, origin, jitter, jitterChance, drift));
		elapsed -= interval;
		lastEmitTime = now;
	}
}

//
// Ghost textures
//

Vector GhostTexture::RotateVector(Vector v, float degrees)
{
	const float a = Radians(degrees);
	const float c = cosf(a), s = sinf(a);
	return Vector(c * v.x - s * v.y, s * v.x + c * v.y, 0);
}

// Cohen-Sutherland codes: one bit for each side of the box the point lies beyond, and 0 for a
// point inside, edges included.
int GhostTexture::ComputeOutCode(int x, int y, int xmin, int xmax, int ymin, int ymax)
{
	int code = 0;
	if (y > ymax) {
		code |= 1;
	} else if (y < ymin) {
		code |= 2;
	}
	if (x > xmax) {
		code |= 4;
	} else if (x < xmin) {
		code |= 8;
	}
	return code;
}

void GhostTexture::ClipAndDrawLine(Vector start, Vector end, int color)
{
	// Far-off points are pulled in first so the truncation stays defined;
	// the clip then works in 64-bit integers.
	const float far = 1.0e8f;
	long long x0 = R_SaturateToInt(Clamp(start.x, far)), y0 = R_SaturateToInt(Clamp(start.y, far));
	long long x1 = R_SaturateToInt(Clamp(end.x, far)), y1 = R_SaturateToInt(Clamp(end.y, far));
	const int xmax = width - 1, ymax = height - 1;
	int code0 = ComputeOutCode((int)x0, (int)y0, 0, xmax, 0, ymax);
	int code1 = ComputeOutCode((int)x1, (int)y1, 0, xmax, 0, ymax);
	for (int pass = 0; code0 | code1; pass++) {
		// A shared bit puts both ends beyond the same side, so nothing is visible. The pass limit
		// guarantees an end even if truncated divisions keep leaving an end outside.
		if ((code0 & code1) || pass > 8) {
			return;
		}
		const int code = code0 ? code0 : code1;
		long long x, y;
		if (code & 1) {
			// The divisor cannot be zero: this end is beyond the side and the other is not, or the
			// test above would have returned. For x, from (-10, 5) to (10, 25) the left edge is
			// met at y = 5 + 20 * 10 / 20 = 15.
			x = x0 + (x1 - x0) * (ymax - y0) / (y1 - y0);
			y = ymax;
		} else if (code & 2) {
			x = x0 + (x1 - x0) * (0 - y0) / (y1 - y0);
			y = 0;
		} else if (code & 4) {
			y = y0 + (y1 - y0) * (xmax - x0) / (x1 - x0);
			x = xmax;
		} else {
			y = y0 + (y1 - y0) * (0 - x0) / (x1 - x0);
			x = 0;
		}
		// Two equal non-zero codes were rejected above, so this comparison tells reliably which
		// end was moved.
		if (code == code0) {
			x0 = x;
			y0 = y;
			code0 = ComputeOutCode((int)x0, (int)y0, 0, xmax, 0, ymax);
		} else {
			x1 = x;
			y1 = y;
			code1 = ComputeOutCode((int)x1, (int)y1, 0, xmax, 0, ymax);
		}
	}
	// Bresenham's line, with dy kept negative so one error term serves all slopes. Both ends are
	// now inside the texture and the steps stay between them, which SetTexel relies on because it
	// checks no bounds.
	const long long dx = std::llabs(x1 - x0), dy = -std::llabs(y1 - y0);
	const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
	long long err = dx + dy;
	for (;;) {
		SetTexel((int)x0, (int)y0, (unsigned)color);
		if (x0 == x1 && y0 == y1) {
			return;
		}
		const long long e2 = 2 * err;
		if (e2 >= dy) {
			err += dy;
			x0 += sx;
		}
		if (e2 <= dx) {
			err += dx;
			y0 += sy;
		}
	}
}

// Splits the bolt at a bent midpoint and recurses on both halves, drawing straight pieces at the
// last level. That makes 2 to the power of maxDepth lines, 1024 at a depth of 10, so the depth
// limit also bounds the work.
void GhostTexture::GenerateLightning(Vector start, Vector end, int color, float jitter, int depth, int maxDepth)
{
	if (depth >= maxDepth) {
		ClipAndDrawLine(start + Vector(0.5f, 0.5f, 0), end + Vector(0.5f, 0.5f, 0), color);
		return;
	}
	const Vector d = end - start;
	const float length = d.length();
	Vector mid = d;
	if (length != 0) {
		// The midpoint lies half the length from start, along the line turned by up to jitter
		// degrees either way.
		mid = start + RotateVector(d / length, RandomValue(-jitter, jitter)) * (length * 0.5f);
	}
	GenerateLightning(start, mid, color, jitter, depth + 1, maxDepth);
	GenerateLightning(mid, end, color, jitter, depth + 1, maxDepth);
}

void GhostTexture::Update()
{
	const float now = SceneSeconds();
	for (int e = 1; e <= emitters.NumObjects(); e++) {
		ParticleEmitter *emitter = emitters.ObjectAt(e);
		// Ends the update of the whole texture: this emitter and those after it neither draw nor
		// move their particles. The caller still runs Burn and the upload.
		if (emitter->halt) {
			return;
		}
		if (emitter->lightning) {
			const int length = R_SaturateToInt(RandomValue((float)emitter->lightningMin, (float)emitter->lightningMax));
			if (length) {
				const float angle = emitter->velAngle + RandomOffset(emitter->velSpread);
				Vector dir = Direction(angle) * RandomValue(emitter->speedMin, emitter->speedMax);
				// Normalizing drops the size of the drawn speed but keeps its sign, so a negative
				// speed sends the bolt the opposite way.
				dir.normalize();
				const int bolt = R_SaturateToInt(RandomValue((float)emitter->lightningMin, (float)emitter->lightningMax));
				GenerateLightning(emitter->origin, emitter->origin + dir * (float)bolt, emitter->startColor,
				                  emitter->lightningJitter, 0, emitter->lightningDepth);
			}
		} else if (emitter->emit) {
			emitter->Emit(now);
		} else if (emitter->origin.x >= 0 && emitter->origin.x < width && emitter->origin.y >= 0 &&
		           emitter->origin.y < height) {
			SetTexel((int)emitter->origin.x, (int)emitter->origin.y, (unsigned)emitter->startColor);
		}
		Container<Particle *> &list = emitter->particles;
		// Runs backwards so that removing an entry does not shift those still to be visited.
		for (int i = list.NumObjects(); i >= 1; i--) {
			Particle *p = list.ObjectAt(i);
			p->Update(now);
			// Guards the unchecked SetTexel below. A coordinate that is not a number fails these
			// comparisons too, so its particle is deleted before the cast to int.
			const bool inside = p->position.x >= 0 && p->position.x < width && p->position.y >= 0 &&
			                    p->position.y < height;
			if (!inside || now >= p->deathTime) {
				delete p;
				list.RemoveObjectAt(i);
				continue;
			}
			SetTexel((int)p->position.x, (int)p->position.y, (unsigned)p->color);
		}
	}
}

void GhostTexture::Burn()
{
	if (burn) {
		for (int y = 1; y < height - 1; y++) {
			for (int x = 1; x < width - 1; x++) {
				const int t = texels[y * width + x];
				int out = 0;
				for (int c = 0; c < 3; c++) {
					const int v = ((t >> (8 * c)) & 255) - burnAmount;
					out |= (v > 0 ? v : 0) << (8 * c);
				}
				texels[y * width + x] = out;
			}
		}
	} else if (blur) {
		for (int y = 1; y < height - 1; y++) {
			for (int x = 1; x < width - 1; x++) {
				int *t = &texels[y * width + x];
				// Averages the texel with its left, right and lower neighbours, which makes the
				// picture creep upwards. The pass works in place, so the left sample is already
				// blurred. Channel values 200, 100, 100 and 0 give 100, less blurFade.
				const int samples[4] = {t[0], t[-1], t[1], t[width]};
				int out = 0;
				for (int c = 0; c < 3; c++) {
					int sum = 0;
					for (int s : samples) {
						sum += (s >> (8 * c)) & 255;
					}
					const int v = (sum >> 2) - blurFade;
					out |= (v > 0 ? v : 0) << (8 * c);
				}
				if (out) {
					*t = out;
				}
			}
		}
	}
	// Runs whether or not the texture burns or blurs. What was drawn on the outer ring is wiped
	// before the upload, and the next blur reads black there.
	for (int x = 0; x < width; x++) {
		texels[x] = 0;
		texels[(height - 1) * width + x] = 0;
	}
	for (int y = 0; y < height; y++) {
		texels[y * width] = 0;
		texels[y * width + width - 1] = 0;
	}
}

//
// Loading and updating
//

void LoadGHOST(const char *fileName, byte **pic, int *width, int *height)
{
	// The shader parser passes image names in the tokenizer's own buffer,
	// which reading the script overwrites: the name is copied first, and the
	// buffer is put back for the caller, which goes on to name the image.
	struct tokenKeeper_t {
		char saved[MAX_TOKEN_CHARS];
		tokenKeeper_t() { memcpy(saved, com_token, sizeof(saved)); }
		~tokenKeeper_t() { memcpy(com_token, saved, sizeof(saved)); }
	} keeper;
	const str nameCopy(fileName);
	const char *name = nameCopy.c_str();
	char *buffer = nullptr;
	if (ri.FS_ReadFile(name, (void **)&buffer) < 0 || !buffer) {
		return;
	}
	struct fileBlock_t {
		char *data;
		~fileBlock_t() { ri.FS_FreeFile(data); }
	} file = {buffer};
	char *text = buffer;
	ghostReader_t in = {&text, false};
	// The first token must be present, but its value is not used.
	in.Token();
	const int w = in.Int();
	const int h = in.Int();
	const int count = in.Int();
	const int blur = in.Flag();
	const int blurFade = R_SaturateToInt(in.Float());
	const int burn = in.Flag();
	const int burnAmount = in.Int();
	if (in.failed) {
		ri.Printf(PRINT_WARNING, "LoadGHOST: '%s' ends inside its header\n", name);
		return;
	}
	// These limits keep w * h * 4 within an int: at most 1024 * 1024 * 4 = 4194304 bytes.
	if (w <= 0 || h <= 0 || w > MAX_GHOST_SIZE || h > MAX_GHOST_SIZE) {
		ri.Printf(PRINT_WARNING, "LoadGHOST: '%s' has a bad size of %i x %i\n", name, w, h);
		return;
	}
	if (count < 0 || count > MAX_GHOST_EMITTERS) {
		ri.Printf(PRINT_WARNING, "LoadGHOST: '%s' has a bad emitter count of %i\n", name, count);
		return;
	}
	// Every emitter is read before the texture joins the list, so a refused
	// file leaves nothing behind.
	Container<ParticleEmitter *> emitters;
	const char *fault = nullptr;
	for (int i = 0; i < count && !fault; i++) {
		ParticleEmitter *emitter = new ParticleEmitter();
		emitters.AddObject(emitter);
		if (!emitter->Load(&text)) {
			fault = "ends inside an emitter";
		} else if (emitter->lightningDepth < 0 || emitter->lightningDepth > MAX_GHOST_LIGHTNING_DEPTH) {
			fault = "has a bad lightning depth";
		}
	}
	if (fault) {
		ri.Printf(PRINT_WARNING, "LoadGHOST: '%s' %s\n", name, fault);
		for (int i = 1; i <= emitters.NumObjects(); i++) {
			delete emitters.ObjectAt(i);
		}
		return;
	}
	// From here the emitters belong to the texture, and R_FreeGhostTextures deletes them. Refusals
	// above return with the caller's pic, width and height untouched.
	GhostTexture *ghost = new GhostTexture();
	ghost->emitters = emitters;
	ghost->width = w;
	ghost->height = h;
	ghost->image = nullptr;
	ghost->texels = new int[(size_t)w * h]();
	ghost->name = name;
	ghost->blur = blur;
	ghost->blurFade = blurFade;
	ghost->burn = burn;
	ghost->burnAmount = burnAmount;
	ghostManager.AddObject(ghost);

	*pic = (byte *)ri.Malloc(w * h * 4);
	memset(*pic, 0, (size_t)w * h * 4);
	*width = w;
	*height = h;
}

// Must follow the creation of the image, since LoadGHOST leaves the texture untied. Names are
// compared with case, so pass the one the file was loaded under.
void R_SetGhostImage(const char *name, renderImage_t *image)
{
	if (!name) {
		return;
	}
	for (int i = 1; i <= ghostManager.NumObjects(); i++) {
		GhostTexture *ghost = ghostManager.ObjectAt(i);
		if (!strcmp(ghost->name.c_str(), name)) {
			ghost->image = image;
		}
	}
}

void R_FreeGhostTextures(void)
{
	for (int i = 1; i <= ghostManager.NumObjects(); i++) {
		GhostTexture *ghost = ghostManager.ObjectAt(i);
		for (int e = 1; e <= ghost->emitters.NumObjects(); e++) {
			ParticleEmitter *emitter = ghost->emitters.ObjectAt(e);
			for (int p = 1; p <= emitter->particles.NumObjects(); p++) {
				delete emitter->particles.ObjectAt(p);
			}
			delete emitter;
		}
		delete[] ghost->texels;
		delete ghost;
	}
	ghostManager.FreeObjectList();
}

void R_GhostImageFreed(const renderImage_t *image)
{
	for (int i = 1; i <= ghostManager.NumObjects(); i++) {
		GhostTexture *ghost = ghostManager.ObjectAt(i);
		if (ghost->image == image) {
			ghost->image = nullptr;
		}
	}
}

// The clock went back (a load, a restart, a demo) or leapt: the effects
// go on from now as if no time had passed, every particle keeping its age
// and every emitter counting its interval afresh. Otherwise particles would
// move and fade backwards and emitters wait for the clock to catch up, or
// all move and emit at once.
static void R_RestartGhostClocks(int jump)
{
	const float now = SceneSeconds();
	const float shift = (float)jump * 0.001f;
	for (int i = 1; i <= ghostManager.NumObjects(); i++) {
		GhostTexture *ghost = ghostManager.ObjectAt(i);
		for (int e = 1; e <= ghost->emitters.NumObjects(); e++) {
			ParticleEmitter *emitter = ghost->emitters.ObjectAt(e);
			emitter->lastEmitTime = now;
			for (int k = 1; k <= emitter->particles.NumObjects(); k++) {
				Particle *p = emitter->particles.ObjectAt(k);
				// A clock going from 50 to 2 seconds shifts by -48: a particle living from 49 to
				// 52 now lives from 1 to 4 and is still one second old.
				p->birthTime += shift;
				p->deathTime += shift;
			}
		}
	}
}

void R_UpdateGhostTextures(void)
{
	ghostFrameTime = tr.refdef.time - ghostLastTime;
	ghostLastTime = tr.refdef.time;
	if (ghostFrameTime < 0 || ghostFrameTime > GHOST_MAX_STEP_MSEC) {
		// Needs the raw jump, so it must run before the step is zeroed; with a step of zero the
		// particles then stay in place for this update.
		R_RestartGhostClocks(ghostFrameTime);
		ghostFrameTime = 0;
	}
	for (int i = 1; i <= ghostManager.NumObjects(); i++) {
		GhostTexture *ghost = ghostManager.ObjectAt(i);
		// One without an image (never tied, or its image freed) has nowhere
		// to go: it is left alone rather than written into another texture.
		if (!ghost->image) {
			continue;
		}
		ghost->Update();
		ghost->Burn();
		GL_Bind(ghost->image);
		zglTexImage2D(GL_TEXTURE_2D, 0, 3, ghost->width, ghost->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, ghost->texels);
	}
}
