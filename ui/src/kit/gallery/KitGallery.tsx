import { useEffect, useState, type ReactNode } from 'react';
import {
  BRAND_NAME,
  BRAND_TAGLINE,
  BrandMark,
  Button,
  CHART_COLORS,
  Card,
  CopyIcon,
  DataTable,
  Dialog,
  ICONS,
  PlusIcon,
  RefreshIcon,
  StatCard,
  StatusBadge,
  StrengthMeter,
  TextArea,
  TextField,
  ToastArea,
  Wordmark,
  useReducedMotion,
  useTheme,
  useToast,
  type ButtonVariant,
  type ToastVariant,
} from '@/kit';

const params = new URLSearchParams(window.location.search);

const TOKENS = [
  'navy',
  'teal',
  'accent',
  'warning',
  'danger',
  'success',
  'surface',
  'surface-alt',
  'totp',
  'type-cyan',
  'type-rose',
  'type-gray',
  'type-indigo',
  'type-green',
  'type-gold',
  'type-blue',
  'type-red',
  'type-brown',
];

const VARIANTS: ButtonVariant[] = ['primary', 'secondary', 'danger', 'ghost'];
const TOAST_VARIANTS: ToastVariant[] = ['info', 'success', 'warning', 'danger'];

interface SampleRow {
  id: string;
  name: string;
  device: string;
  lastSeen: string;
}

const ROWS: SampleRow[] = [
  { id: 'a', name: 'Work laptop', device: 'Linux · Desktop', lastSeen: 'Today, 09:12' },
  { id: 'b', name: 'Phone', device: 'Android · App', lastSeen: 'Yesterday, 18:40' },
];

const COLUMNS = [
  { key: 'name', header: 'Name', cell: (row: SampleRow) => row.name },
  { key: 'device', header: 'Device', cell: (row: SampleRow) => row.device },
  { key: 'seen', header: 'Last seen', cell: (row: SampleRow) => row.lastSeen },
];

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="gallery__section">
      <h2>{title}</h2>
      {children}
    </section>
  );
}

function Swatch({ name, value }: { name: string; value: string }) {
  return (
    <div className="gallery__swatch">
      <span className="gallery__chip" style={{ background: value }} />
      <span>
        {name}
        <br />
        <span className="mono">{value.startsWith('var') ? '' : value}</span>
      </span>
    </div>
  );
}

function ToastButtons() {
  const { showToast } = useToast();
  useEffect(() => {
    if (params.has('toasts')) {
      for (const variant of TOAST_VARIANTS) showToast(`A ${variant} message.`, variant);
    }
  }, [showToast]);
  return (
    <div className="gallery__row">
      {TOAST_VARIANTS.map((variant) => (
        <Button
          key={variant}
          variant="secondary"
          size="sm"
          onClick={() => showToast(`Something ${variant} happened.`, variant)}
        >
          Show {variant}
        </Button>
      ))}
    </div>
  );
}

export function KitGallery() {
  const theme = useTheme();
  const reducedMotion = useReducedMotion();
  const [dialogOpen, setDialogOpen] = useState(params.has('dialog'));
  const [busy, setBusy] = useState(false);
  const [password, setPassword] = useState('');

  return (
    <ToastArea>
      <main className="gallery">
        <Section title="Brand">
          <div className="gallery__row">
            <BrandMark width={64} />
            <BrandMark width={44} />
            <BrandMark width={24} />
            <BrandMark width={22} />
            <BrandMark width={16} />
            <Wordmark size={30} />
            <Wordmark />
          </div>
          <p>
            {BRAND_NAME} — {BRAND_TAGLINE}
          </p>
        </Section>

        <Section title="Colours">
          <div className="gallery__grid">
            {TOKENS.map((token) => (
              <Swatch key={token} name={token} value={`var(--${token})`} />
            ))}
          </div>
          <p>
            Theme: {theme} · reduced motion: {reducedMotion ? 'on' : 'off'}
          </p>
          {(['light', 'dark'] as const).map((set) => (
            <div key={set} className="gallery__row">
              <strong>Chart {set}</strong>
              {Object.entries(CHART_COLORS[set]).map(([key, value]) => (
                <Swatch key={key} name={key} value={value} />
              ))}
            </div>
          ))}
        </Section>

        <Section title="Type">
          {[12, 14, 16, 18, 20, 24, 30].map((size) => (
            <div key={size} className="gallery__type" style={{ fontSize: size }}>
              <span>Inter {size}</span>
              <strong>Semibold</strong>
              <span style={{ fontFamily: 'var(--font-display)' }}>Space Grotesk</span>
            </div>
          ))}
          <p className="mono">JetBrains Mono: 9f3a-QZx7-2024 · Ωμέγα · Кириллица · Tiếng Việt</p>
        </Section>

        <Section title="Buttons">
          {(['md', 'sm'] as const).map((size) => (
            <div key={size} className="gallery__row">
              {VARIANTS.map((variant) => (
                <Button
                  key={variant}
                  variant={variant}
                  size={size}
                  // ?focus shows the keyboard focus ring on the first button.
                  autoFocus={params.has('focus') && variant === 'primary' && size === 'md'}
                >
                  {variant}
                </Button>
              ))}
              <Button size={size} icon={<PlusIcon size={16} />}>
                New item
              </Button>
              <Button size={size} variant="secondary" icon={<CopyIcon size={16} />}>
                Copy
              </Button>
              <Button size={size} disabled>
                Saving…
              </Button>
            </div>
          ))}
        </Section>

        <Section title="Fields">
          <div className="gallery__grid">
            <TextField label="Email" type="email" placeholder="you@example.com" />
            <TextField label="Name" helper="Shown to your team." defaultValue="Ada" />
            <TextField label="Master password" type="password" error="This field is required." />
            <TextArea label="Notes" placeholder="Anything you want to remember" />
          </div>
        </Section>

        <Section title="Cards and badges">
          <div className="gallery__grid">
            <StatCard label="Items" value={128} />
            <StatCard label="Weak" value={7} tone="warning" />
            <StatCard label="Breached" value={2} tone="danger" />
            <StatCard label="Score" value="86" tone="success" />
          </div>
          <Card>A plain card with some text in it.</Card>
          <div className="gallery__row">
            <StatusBadge status="locked" />
            <StatusBadge status="unlocked" />
            <StatusBadge label="Pending" />
            <StatusBadge label="Expired" tone="danger" />
          </div>
        </Section>

        <Section title="Data table">
          <DataTable columns={COLUMNS} rows={ROWS} rowKey={(row) => row.id} emptyMessage="" />
          <DataTable
            columns={COLUMNS}
            rows={[]}
            rowKey={(row) => row.id}
            emptyMessage="No sessions."
          />
        </Section>

        <Section title="Strength">
          <TextField
            label="Try a password"
            value={password}
            onChange={(event) => setPassword(event.target.value)}
          />
          <StrengthMeter password={password} />
          {['abc', 'Tr0ub4dor', 'aB3$eF6&', 'aB3$eF6&hJ9*', 'aB3$eF6&hJ9*k'].map((sample) => (
            <div key={sample}>
              <span className="mono">{sample}</span>
              <StrengthMeter password={sample} />
            </div>
          ))}
        </Section>

        <Section title="Dialog and toasts">
          <div className="gallery__row">
            <Button onClick={() => setDialogOpen(true)}>Open dialog</Button>
          </div>
          <ToastButtons />
        </Section>

        <Section title="Icons">
          <div className="gallery__icons">
            {Object.entries(ICONS).map(([name, IconGlyph]) => (
              <div key={name} className="gallery__icon">
                <div className="gallery__row">
                  <IconGlyph size={24} />
                  <IconGlyph size={16} />
                </div>
                {name}
              </div>
            ))}
          </div>
        </Section>
      </main>

      <Dialog
        open={dialogOpen}
        onClose={() => {
          if (!busy) setDialogOpen(false);
        }}
        title="Delete this item?"
        accessory={<RefreshIcon />}
        footer={
          <>
            <Button variant="secondary" disabled={busy} onClick={() => setDialogOpen(false)}>
              Cancel
            </Button>
            <Button variant="danger" disabled={busy} onClick={() => setBusy(true)}>
              {busy ? 'Deleting…' : 'Delete'}
            </Button>
          </>
        }
      >
        <p>The item moves to the trash. While deleting, Escape and the backdrop do nothing.</p>
      </Dialog>
    </ToastArea>
  );
}
