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
     * Sets the level, clamped to [0, 1]; returns the level in force. NaN
     * changes nothing. The level holds for the following media and may be
     * set before any media (it applies from the next open). Any thread.
     *
     * @param level the wanted level, 0 (silent) to 1 (unchanged)
     * @return the level in force afterwards (the one asked for, clamped)
     */
    public float setLevel(float level) {
        if (Float.isNaN(level)) {
            return getLevel();
        }
        float clamped = Math.max(0f, Math.min(1f, level));
        player.levelWanted = clamped;
        if (player.isOpen()) {
            nativeSetLevel(player.handle(), clamped);
        }
        return getLevel();
    }

    /**
     * The current level: the open media's, or without open media the level
     * the next media will get (1 until one is set); 0 once the player is
     * closed. Any thread.
     *
     * @return the level, 0 to 1
     */
    public float getLevel() {
        if (player.isClosed()) {
            return 0f;
        }
        if (!player.isOpen()) {
            return player.levelWanted;
        }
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
     * Whether the player is muted: the open media's mute, or without open
     * media the mute the next media will get.
     *
     * @return true when muted
     */
    public boolean isMute() {
        if (!player.isOpen()) {
            return Boolean.TRUE.equals(player.muteWanted);
        }
        return nativeIsMute(player.handle()) != 0;
    }

    native float nativeSetLevel(int handle, float level);

    native float nativeGetLevel(int handle);

    native int nativeSetMute(int handle, boolean mute);

    native int nativeIsMute(int handle);
}
