import { clipboardWriteText } from '@/bridge';
import { showToast } from '@/kit';

/** Copies through the host clipboard and says so in a toast: "<label> copied to clipboard.". */
export async function copyWithToast(value: string, label: string): Promise<boolean> {
  try {
    await clipboardWriteText(value);
    showToast(`${label} copied to clipboard.`, 'success');
    return true;
  } catch {
    showToast('Could not copy to clipboard.', 'danger');
    return false;
  }
}
