import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { fireEvent } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { installBridge, type HostMessage } from '@/bridge';
import { createFakeBridge } from '@/bridge/fake';
import { ToastArea } from '@/kit';
import { GeneratorPanel } from './GeneratorPanel';

const password = () => screen.getByTestId('generated-password').textContent ?? '';
const chip = (name: string) => screen.getByRole('button', { name });

describe('GeneratorPanel', () => {
  it('starts at 20 characters and regenerates when the slider moves', () => {
    render(<GeneratorPanel />);
    expect(password()).toHaveLength(20);
    fireEvent.change(screen.getByRole('slider'), { target: { value: '40' } });
    expect(password()).toHaveLength(40);
    expect(screen.getByText('40')).toBeInTheDocument();
  });

  it('keeps the last enabled chip on', async () => {
    const user = userEvent.setup();
    render(<GeneratorPanel />);
    for (const name of ['A–Z', 'a–z', '0–9']) await user.click(chip(name));
    const before = password();
    expect(before).toMatch(/^[!@#$%^&*\-_=+?]{20}$/);
    await user.click(chip('#$&'));
    expect(chip('#$&')).toHaveAttribute('aria-pressed', 'true');
    expect(password()).toBe(before);
  });

  it.each([
    [false, 'Password copied to clipboard.'],
    [true, 'Could not copy to clipboard.'],
  ])('copy with a refusing clipboard: %s → %s', async (refuse, toast) => {
    const fake = createFakeBridge();
    installBridge({
      connect: (dispatch) => fake.connect(dispatch),
      post: (message: HostMessage) =>
        refuse && message.op === 'clipboard_write_text'
          ? Promise.reject(new Error('no clipboard'))
          : fake.post(message),
    });
    const user = userEvent.setup();
    render(
      <ToastArea>
        <GeneratorPanel />
      </ToastArea>,
    );
    await user.click(screen.getAllByRole('button', { name: 'Copy password' })[1]!);
    expect(await screen.findByText(toast, {}, { timeout: 15_000 })).toBeInTheDocument();
    expect(fake.clipboardText).toBe(refuse ? null : password());
  });
});
