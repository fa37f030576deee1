import { useEffect, useId, useRef, useState } from 'react';
import { getPreferences, updatePreferences } from '@/api';
import { Card, ToggleRow, useToast } from '@/kit';
import {
  PREFERENCE_GROUPS,
  THRESHOLD_FIELD,
  THRESHOLD_MAX_MB,
  parseThreshold,
  readPreferences,
  thresholdText as shownThreshold,
  type PreferenceField,
  type Preferences,
} from './preferences';

export const PREFERENCE_SAVE_FAILED = 'Could not save that setting.';

/**
 * The account's preferences. A change shows at once and is saved alone; while a field's save
 * runs that field cannot change again, so two quick presses are never stored out of order. A
 * save that fails puts the saved value back and says so.
 */
export function PreferencesCard({ token }: { token: string }) {
  const [shown, setShown] = useState<Preferences | null>(null);
  const [saving, setSaving] = useState<ReadonlySet<PreferenceField>>(new Set());
  const [thresholdText, setThresholdText] = useState('');
  // What the service last confirmed; a failed save returns to it.
  const saved = useRef<Preferences | null>(null);
  const { showToast } = useToast();
  const thresholdId = useId();

  useEffect(() => {
    let live = true;
    getPreferences(token).then(
      (answer) => {
        if (!live) return;
        const prefs = readPreferences((answer as { data?: unknown } | null)?.data);
        saved.current = prefs;
        setShown(prefs);
        setThresholdText(shownThreshold(prefs[THRESHOLD_FIELD]));
      },
      // Stays on "Loading…": the preferences are not needed for anything else on this screen.
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [token]);

  const mark = (field: PreferenceField, on: boolean) =>
    setSaving((current) => {
      const next = new Set(current);
      if (on) next.add(field);
      else next.delete(field);
      return next;
    });

  const save = async <F extends PreferenceField>(field: F, value: Preferences[F]) => {
    if (!saved.current || saving.has(field)) return;
    setShown((current) => current && { ...current, [field]: value });
    mark(field, true);
    try {
      await updatePreferences(token, { [field]: value });
      saved.current = { ...saved.current, [field]: value };
    } catch {
      const previous = saved.current[field];
      setShown((current) => current && { ...current, [field]: previous });
      if (field === THRESHOLD_FIELD) setThresholdText(shownThreshold(previous as number | null));
      showToast(PREFERENCE_SAVE_FAILED, 'danger');
    } finally {
      mark(field, false);
    }
  };

  const commitThreshold = () => {
    if (!saved.current) return;
    const current = saved.current[THRESHOLD_FIELD];
    const value = parseThreshold(thresholdText);
    if (value === null || value === current) {
      setThresholdText(shownThreshold(current));
      return;
    }
    setThresholdText(String(value));
    void save(THRESHOLD_FIELD, value);
  };

  return (
    <Card className="account-card">
      <h3 className="account-card__title">Preferences</h3>
      {!shown ? (
        <p className="account-card__line">Loading…</p>
      ) : (
        <>
          {PREFERENCE_GROUPS.map((group) => (
            <div key={group.caption} className="account-prefs__group">
              <p className="account-prefs__caption">{group.caption}</p>
              {group.fields.map(({ field, label }) => (
                <ToggleRow
                  key={field}
                  label={label}
                  checked={shown[field]}
                  disabled={saving.has(field)}
                  onChange={(next) => void save(field, next)}
                />
              ))}
            </div>
          ))}
          <hr className="account-card__divider" />
          <div className="account-row">
            <div className="account-row__text">
              <label htmlFor={thresholdId} className="account-row__label">
                Confirm before downloading files over
              </label>
              <p className="account-row__helper">Attachment size threshold, in megabytes.</p>
            </div>
            <input
              id={thresholdId}
              type="number"
              inputMode="numeric"
              min={1}
              max={THRESHOLD_MAX_MB}
              step={1}
              className="kit-field__input account-prefs__threshold"
              value={thresholdText}
              placeholder={shown[THRESHOLD_FIELD] === null ? 'Not set' : undefined}
              disabled={saving.has(THRESHOLD_FIELD)}
              onChange={(event) => setThresholdText(event.target.value)}
              onBlur={commitThreshold}
            />
          </div>
        </>
      )}
    </Card>
  );
}
