package media.content.unknown;

/**
 * The audio level of a player: the level is the playback volume, from 0
 * (silent) to 1 (unchanged), and mute silences without losing the level.
 *
 * <p>The control keeps nothing of its own: several controls of one player
 * act on the same level and mute. Every method may be called from any
 * thread, returns at once and sends no listener event.
 */
public final class GSTGainControl {
    private final Handler player;

    /**
     * Makes a control of a player's audio.
     *
     * @param player the player whose audio it controls; not null
     */
    public GSTGainControl(Handler player) {
        this.player = player;
    }

    /**
     * Sets the level, clamped to [0, 1]. The level belongs to the open
     * media's pipeline: media opened later do not inherit it. NaN changes
     * nothing. Without open media (and after a close) there is no level and
     * nothing changes.
     *
     * @param level the level, from 0 (silent) to 1 (unchanged)
     * @return the level in force afterwards; 0 without open media
     */
    public float setLevel(float level) {
        if (Float.isNaN(level)) {
            return getLevel();
        }
        float clamped = Math.max(0f, Math.min(1f, level));
        nativeSetLevel(player.handle(), clamped);
        return getLevel();
    }

    /**
     * The current level.
     *
     * @return the level, from 0 to 1; 0 when the player has no open media
     *     or is closed
     */
    public float getLevel() {
        return nativeGetLevel(player.handle());
    }

    /**
     * Silences the player, or lets it be heard again at its level. Mute is
     * kept across a new {@link Handler#open}, and may be set before the
     * first; after a close it has no effect.
     *
     * @param mute true to silence, false to be heard
     */
    public void setMute(boolean mute) {
        player.muteWanted = mute;
        nativeSetMute(player.handle(), mute);
    }

    /**
     * Whether the player is muted.
     *
     * @return true when muted; false when not, and after a close
     */
    public boolean isMute() {
        return nativeIsMute(player.handle()) != 0;
    }

    native float nativeSetLevel(int handle, float level);

    native float nativeGetLevel(int handle);

    native int nativeSetMute(int handle, boolean mute);

    native int nativeIsMute(int handle);
}
