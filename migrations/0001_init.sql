CREATE TABLE profiles (
    id TEXT PRIMARY KEY NOT NULL,
    name TEXT NOT NULL,
    accent_color TEXT NOT NULL,
    proxy_url TEXT,
    proxy_username TEXT,
    proxy_password TEXT,
    timezone TEXT,
    locale TEXT,
    is_default INTEGER NOT NULL DEFAULT 0,
    is_active INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL
);
CREATE UNIQUE INDEX profiles_one_default ON profiles (is_default) WHERE is_default = 1;
CREATE UNIQUE INDEX profiles_one_active ON profiles (is_active) WHERE is_active = 1;

CREATE TABLE tabs (
    id TEXT PRIMARY KEY NOT NULL,
    profile_id TEXT NOT NULL REFERENCES profiles(id) ON DELETE CASCADE,
    title TEXT NOT NULL DEFAULT '',
    url TEXT NOT NULL,
    favicon_url TEXT,
    is_active INTEGER NOT NULL DEFAULT 0,
    position INTEGER NOT NULL
);
CREATE INDEX tabs_by_profile ON tabs (profile_id, position);
CREATE UNIQUE INDEX tabs_one_active ON tabs (profile_id) WHERE is_active = 1;

CREATE TABLE history (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    profile_id TEXT NOT NULL REFERENCES profiles(id) ON DELETE CASCADE,
    url TEXT NOT NULL,
    title TEXT NOT NULL DEFAULT '',
    visited_at TEXT NOT NULL
);
CREATE INDEX history_by_profile ON history (profile_id, id DESC);

CREATE TABLE bookmarks (
    id TEXT PRIMARY KEY NOT NULL,
    profile_id TEXT NOT NULL REFERENCES profiles(id) ON DELETE CASCADE,
    title TEXT NOT NULL,
    url TEXT NOT NULL,
    created_at TEXT NOT NULL,
    UNIQUE (profile_id, url)
);
