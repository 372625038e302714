ALTER TABLE profiles ADD COLUMN extra TEXT NOT NULL DEFAULT '{}';

ALTER TABLE tabs ADD COLUMN pinned INTEGER NOT NULL DEFAULT 0;
ALTER TABLE tabs ADD COLUMN muted INTEGER NOT NULL DEFAULT 0;
ALTER TABLE tabs ADD COLUMN asleep INTEGER NOT NULL DEFAULT 0;
ALTER TABLE tabs ADD COLUMN group_id TEXT;
ALTER TABLE tabs ADD COLUMN last_active_at INTEGER NOT NULL DEFAULT 0;

CREATE TABLE kv (
    key TEXT PRIMARY KEY NOT NULL,
    value TEXT NOT NULL
);

CREATE TABLE history_new (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    profile_id TEXT NOT NULL REFERENCES profiles(id) ON DELETE CASCADE,
    url TEXT NOT NULL,
    title TEXT NOT NULL DEFAULT '',
    visited_at INTEGER NOT NULL
);
INSERT INTO history_new (id, profile_id, url, title, visited_at)
    SELECT id, profile_id, url, title,
           CAST(ROUND((julianday(visited_at) - 2440587.5) * 86400000) AS INTEGER)
    FROM history;
-- Visit numbers are never reused: the new table takes over the old one's counter,
-- which may lie above its highest remaining row after deletions.
DELETE FROM sqlite_sequence WHERE name = 'history_new';
INSERT INTO sqlite_sequence (name, seq)
    SELECT 'history_new', MAX(seq) FROM (
        SELECT seq FROM sqlite_sequence WHERE name = 'history'
        UNION ALL SELECT MAX(id) FROM history_new)
    HAVING MAX(seq) IS NOT NULL;
DROP TABLE history;
ALTER TABLE history_new RENAME TO history;
CREATE INDEX history_by_profile ON history (profile_id, id DESC);
-- A visit replaces the workspace's older visit of its address, and the kept visits
-- are the newest: both look-ups by index rather than by a scan of the workspace's rows.
CREATE INDEX history_by_url ON history (profile_id, url);
CREATE INDEX history_by_time ON history (profile_id, visited_at DESC, id DESC);

CREATE TABLE bookmarks_new (
    id TEXT PRIMARY KEY NOT NULL,
    profile_id TEXT REFERENCES profiles(id) ON DELETE CASCADE,
    title TEXT NOT NULL,
    url TEXT NOT NULL,
    folder TEXT,
    show_on_bar INTEGER NOT NULL DEFAULT 1,
    read_later INTEGER NOT NULL DEFAULT 0,
    read_at INTEGER,
    created_at INTEGER NOT NULL
);
INSERT INTO bookmarks_new (id, profile_id, title, url, created_at)
    SELECT id, profile_id, title, url,
           CAST(ROUND((julianday(created_at) - 2440587.5) * 86400000) AS INTEGER)
    FROM bookmarks;
DROP TABLE bookmarks;
ALTER TABLE bookmarks_new RENAME TO bookmarks;
CREATE INDEX bookmarks_by_profile ON bookmarks (profile_id, created_at DESC);

CREATE TABLE downloads (
    id TEXT PRIMARY KEY NOT NULL,
    profile_id TEXT NOT NULL REFERENCES profiles(id) ON DELETE CASCADE,
    filename TEXT NOT NULL,
    save_path TEXT NOT NULL,
    url TEXT NOT NULL,
    total_bytes INTEGER NOT NULL DEFAULT 0,
    received_bytes INTEGER NOT NULL DEFAULT 0,
    state TEXT NOT NULL,
    started_at INTEGER NOT NULL,
    ended_at INTEGER
);
CREATE INDEX downloads_by_profile ON downloads (profile_id, started_at DESC);
